#pragma once
// Result codes of the object layer (32-bit, negative on failure) and the error that carries one.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace kiwaro::com {

using HResult = std::int32_t;

constexpr HResult ResultCode(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr bool Failed(HResult code) { return code < 0; }

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImplemented = ResultCode(0x80004001);
inline constexpr HResult kNoInterface = ResultCode(0x80004002);
inline constexpr HResult kPointer = ResultCode(0x80004003);
inline constexpr HResult kFail = ResultCode(0x80004005);
inline constexpr HResult kUnexpected = ResultCode(0x8000FFFF);
inline constexpr HResult kOutOfMemory = ResultCode(0x8007000E);
inline constexpr HResult kInvalidArgument = ResultCode(0x80070057);
inline constexpr HResult kMemberNotFound = ResultCode(0x80020003);
inline constexpr HResult kTypeMismatch = ResultCode(0x80020005);
inline constexpr HResult kUnknownName = ResultCode(0x80020006);
inline constexpr HResult kOverflow = ResultCode(0x8002000A);
inline constexpr HResult kBadParamCount = ResultCode(0x8002000E);
inline constexpr HResult kNoAggregation = ResultCode(0x80040110);
inline constexpr HResult kClassNotAvailable = ResultCode(0x80040111);
inline constexpr HResult kClassNotRegistered = ResultCode(0x80040154);
inline constexpr HResult kSelfRegisterClass = ResultCode(0x80040201);
inline constexpr HResult kRegistryDamaged = ResultCode(0x8004F001);
inline constexpr HResult kInvalidClassString = ResultCode(0x800401F3);
inline constexpr HResult kModuleNotFound = ResultCode(0x8007007E);
inline constexpr HResult kExportNotFound = ResultCode(0x8007007F);
inline constexpr HResult kBadFormat = ResultCode(0x800700C1);

// A system error number as a result code (0x8007xxxx, as the object layer reports them).
HResult FromErrno(int err);

// A short description for the error box: "类型不匹配", "数值溢出", a system error's text...
std::string Describe(HResult code);

// "0x80020005"
std::string HexCode(HResult code);

// A failure inside the object layer, with its result code.
class Error : public std::runtime_error {
public:
    Error(HResult code, const std::string& description) : std::runtime_error(description), code_(code) {}
    HResult code() const noexcept { return code_; }

private:
    HResult code_;
};

}  // namespace kiwaro::com
