#pragma once
// The binary contract between a client and an in-process server: the interfaces both sides call
// through, and the four entry points a server library exports. Client and servers are built by
// the same compiler from this header, so the virtual tables agree.
#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/result.h"

namespace kiwaro::com {

class Variant;
using DispId = std::int32_t;

class IUnknown {
public:
    virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;  // objects die through Release only
};

class IClassFactory : public IUnknown {
public:
    virtual HResult CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
    virtual HResult LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Late binding: members are found by name (case-insensitively) and called by their id.
class IDispatch : public IUnknown {
public:
    virtual HResult GetIdOfName(const char16_t* name, DispId* id) = 0;
    // `args` in the order of the parameters. When an argument cannot be converted to its
    // parameter's type, *badArgument is its index and the member does not run.
    virtual HResult Invoke(DispId id, const Variant* args, std::uint32_t count, Variant* result,
                           std::uint32_t* badArgument) = 0;

protected:
    ~IDispatch() = default;
};

// The entry points of a server library, looked up by these names.
using RegisterServerEntry = HResult (*)();
using GetClassObjectEntry = HResult (*)(const Guid* classId, const Guid* iid, void** out);
using CanUnloadNowEntry = HResult (*)();
inline constexpr const char* kRegisterServerName = "DllRegisterServer";
inline constexpr const char* kUnregisterServerName = "DllUnregisterServer";
inline constexpr const char* kGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kCanUnloadNowName = "DllCanUnloadNow";

}  // namespace kiwaro::com
