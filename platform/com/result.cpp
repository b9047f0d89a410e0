/*
 * Turns result codes into text. Describe names each known code, passes codes built by FromErrno to
 * the system's error text, and otherwise falls back to HexCode.
 */
#include "platform/com/result.h"

#include <cstdio>
#include <cstring>

#include "platform/text/regular_file.h"

namespace kiwaro::com {

// Keeps the low 16 bits of the errno: an errno of 2 becomes 0x80070002.
HResult FromErrno(int err) { return ResultCode(0x80070000u | (static_cast<std::uint32_t>(err) & 0xFFFFu)); }

std::string HexCode(HResult code) {
    // "0x", eight hex digits and the terminating NUL fill 11 chars.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(code));
    return text;
}

std::string Describe(HResult code) {
    switch (code) {
        case kOk: return "成功";
        case kTypeMismatch: return "类型不匹配";
        case kOverflow: return "数值溢出";
        case kUnknownName: return "未知的名称";
        case kMemberNotFound: return "找不到成员";
        case kBadParamCount: return "参数个数不对";
        case kNoInterface: return "不支持这个接口";
        case kNoAggregation: return "类不支持聚合";
        case kClassNotAvailable: return "这个程序库不提供这个类";
        case kClassNotRegistered: return "类没有登记";
        case kInvalidClassString: return "无效的类名";
        case kSelfRegisterClass: return "无法登记这个类";
        case kRegistryDamaged: return "对象登记表已损坏";
        case kModuleNotFound: return "找不到程序库";
        case kExportNotFound: return "程序库缺少入口";
        case kBadFormat: return "不是有效的程序库";
        case kOutOfMemory: return "内存不足";
        case kInvalidArgument: return "参数无效";
        case kPointer: return "指针无效";
        case kNotImplemented: return "没有实现";
        case kUnexpected: return "意外的错误";
        default: break;
    }
    // Codes with the 0x8007 prefix that no case above names are read as FromErrno results.
    if ((static_cast<std::uint32_t>(code) & 0xFFFF0000u) == 0x80070000u) {
        return text::SystemErrorText(static_cast<int>(code & 0xFFFF));
    }
    return "未知错误 " + HexCode(code);
}

}  // namespace kiwaro::com
