#include "platform/com/result.h"

#include <cstdio>
#include <cstring>

namespace kiwaro::com {

HResult FromErrno(int err) { return ResultCode(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu)); }

std::string HexCode(HResult code) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(code));
    return text;
}

std::string Describe(HResult code) {
    switch (code) {
        case kOk: return "Success";
        case kTypeMismatch: return "Type mismatch";
        case kOverflow: return "Overflow";
        case kUnknownName: return "Unknown name";
        case kMemberNotFound: return "Member not found";
        case kBadParamCount: return "Wrong number of arguments";
        case kNoInterface: return "No such interface supported";
        case kNoAggregation: return "Class does not support aggregation";
        case kClassNotAvailable: return "Class not available from this library";
        case kClassNotRegistered: return "Class not registered";
        case kInvalidClassString: return "Invalid class string";
        case kSelfRegisterClass: return "Cannot register the class";
        case kRegistryDamaged: return "The object registry is damaged";
        case kModuleNotFound: return "The library cannot be found";
        case kExportNotFound: return "The library lacks an entry point";
        case kBadFormat: return "Not a valid library";
        case kOutOfMemory: return "Out of memory";
        case kInvalidArgument: return "Invalid argument";
        case kPointer: return "Invalid pointer";
        case kNotImplemented: return "Not implemented";
        case kUnexpected: return "Unexpected failure";
        default: break;
    }
    if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x80070000u) {
        return std::strerror(static_cast<int>(code & 0xFFFF));
    }
    return "Unspecified error " + HexCode(code);
}

}  // namespace kiwaro::com
