/*
 * Serves the objects of one server Description. GetClassObject gives out a ClassFactory, and its
 * CreateInstance makes DispatchObjects that look methods up by name and call them with converted
 * arguments. Both count references through Counted and add to one liveCount per library, which
 * CanUnloadNow reads. RegisterServer and UnregisterServer change the registry through
 * Registry::Update, using this library's loaded path. Every object holds a reference to its
 * Description, so the Description must outlive all of them.
 */
#include "platform/com/server.h"

#include <dlfcn.h>

#include <atomic>
#include <new>
#include <vector>

#include "platform/com/registry.h"

namespace fs = std::filesystem;

namespace kiwaro::com::server {
namespace {

// Live objects and server locks of this library; each library links its own copy.
std::atomic<long> liveCount{0};

// Folds only ASCII a to z: "run" matches u"RUN", u"Runner" fails at the final check, and u"Ru"
// fails at its NUL.
bool SameName(std::u16string_view a, const char16_t* b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i, ++b) {
        if (*b == u'\0') return false;
        const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (fold(a[i]) != fold(*b)) return false;
    }
    return *b == u'\0';
}

// Reference counting and interface queries shared by the objects of a server library.
template <class Interface>
class Counted : public Interface {
public:
    Counted() { ++liveCount; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    // Gives the same pointer for IUnknown and for every interface that Answers accepts, adding one
    // reference for the caller.
    HResult QueryInterface(const Guid& iid, void** out) final {
        if (out == nullptr) return kPointer;
        if (iid == kIidUnknown || Answers(iid)) {
            AddRef();
            *out = static_cast<Interface*>(this);
            return kOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::uint32_t AddRef() final { return ++references_; }
    // An object starts with one reference held by its creator, and the last Release deletes it.
    std::uint32_t Release() final {
        const std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~Counted() { --liveCount; }
    virtual bool Answers(const Guid& iid) const = 0;

private:
    std::atomic<std::uint32_t> references_{1};
};

class DispatchObject final : public Counted<IDispatch> {
public:
    explicit DispatchObject(const Description& server) : server_(server) {}

    HResult GetIdOfName(const char16_t* name, DispId* id) override {
        if (name == nullptr || id == nullptr) return kPointer;
        for (const Method& m : server_.methods) {
            if (SameName(m.name, name)) {
                *id = m.id;
                return kOk;
            }
        }
        return kUnknownName;
    }

    HResult Invoke(DispId id, const Variant* args, std::uint32_t count, Variant* result,
                   std::uint32_t* badArgument) override {
        const Method* method = nullptr;
        // There is no break, so if two methods share an id, the last one listed is called.
        for (const Method& m : server_.methods) {
            if (m.id == id) method = &m;
        }
        if (method == nullptr) return kMemberNotFound;
        if (count != method->parameters.size() || (count > 0 && args == nullptr)) return kBadParamCount;
        try {
            std::vector<Variant> converted(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                // The first argument that cannot be converted stops the call, and its index goes
                // to badArgument, for example 1 for the second argument.
                const HResult code = ChangeType(args[i], method->parameters[i], converted[i]);
                if (Failed(code)) {
                    if (badArgument) *badArgument = i;
                    return code;
                }
            }
            Variant value;
            method->run(converted, value);
            if (result) *result = std::move(value);
            return kOk;
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        } catch (...) {
            return kUnexpected;
        }
    }

private:
    bool Answers(const Guid& iid) const override { return iid == kIidDispatch || iid == server_.interfaceId; }
    const Description& server_;
};

class ClassFactory final : public Counted<IClassFactory> {
public:
    explicit ClassFactory(const Description& server) : server_(server) {}

    HResult CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
        if (out == nullptr) return kPointer;
        *out = nullptr;
        if (outer != nullptr) return kNoAggregation;
        // The new object holds one reference and QueryInterface adds the caller's. Release then
        // drops the creator's reference, which deletes the object when the interface was refused.
        IDispatch* object = new (std::nothrow) DispatchObject(server_);
        if (object == nullptr) return kOutOfMemory;
        const HResult code = object->QueryInterface(iid, out);
        object->Release();
        return code;
    }
    HResult LockServer(bool lock) override {
        // Each lock counts as one live object, which keeps CanUnloadNow from returning kOk.
        liveCount += lock ? 1 : -1;
        return kOk;
    }

private:
    bool Answers(const Guid& iid) const override { return iid == kIidClassFactory; }
    const Description& server_;
};

// The file of the library that holds `address`, as it was loaded (always by absolute path).
fs::path LibraryFileOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        throw Error(kSelfRegisterClass, "找不到服务器程序库的文件");
    }
    std::error_code ec;
    const fs::path real = fs::canonical(info.dli_fname, ec);
    // Falls back to the loader's own name when canonical fails.
    return ec ? fs::path(info.dli_fname) : real;
}

template <class Change>
HResult ChangeRegistry(const Description& server, Change change) noexcept {
    // Error keeps its own code, and any other exception becomes kSelfRegisterClass.
    try {
        const fs::path file = LibraryFileOf(&server);
        Registry::Update(Registry::Location(), [&](Registry& registry) { change(registry, file); });
        return kOk;
    } catch (const Error& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kSelfRegisterClass;
    }
}

}  // namespace

HResult RegisterServer(const Description& server) noexcept {
    return ChangeRegistry(server, [&](Registry& r, const fs::path& file) {
        // The type library and the class both point at this library's file, and the threading
        // model is always "Apartment".
        r.SetTypeLib(server.typeLibId, {std::string(server.typeLibName), std::string(server.version), file});
        r.SetInterface(server.interfaceId, {std::string(server.interfaceName), server.typeLibId});
        r.SetClass(server.classId, {std::string(server.className), file, "Apartment"});
        r.SetProgId(server.progId, server.classId);
    });
}

HResult UnregisterServer(const Description& server) noexcept {
    return ChangeRegistry(server, [&](Registry& r, const fs::path& file) {
        // Entries that another copy of the library has taken over since are left to it.
        if (const ClassEntry* c = r.FindClass(server.classId); c && c->server == file) {
            r.RemoveClass(server.classId);
            r.RemoveInterface(server.interfaceId);
        }
        if (const TypeLibEntry* t = r.FindTypeLib(server.typeLibId); t && t->file == file) {
            r.RemoveTypeLib(server.typeLibId);
        }
    });
}

HResult GetClassObject(const Description& server, const Guid* classId, const Guid* iid, void** out) noexcept {
    if (out == nullptr || classId == nullptr || iid == nullptr) return kPointer;
    *out = nullptr;
    if (*classId != server.classId) return kClassNotAvailable;
    IClassFactory* factory = new (std::nothrow) ClassFactory(server);
    if (factory == nullptr) return kOutOfMemory;
    const HResult code = factory->QueryInterface(*iid, out);
    factory->Release();
    return code;
}

HResult CanUnloadNow() noexcept { return liveCount.load() == 0 ? kOk : kFalse; }

// Plain new throws std::bad_alloc on failure; the object comes back with one reference for the
// caller.
IDispatch* NewObject(const Description& server) { return new DispatchObject(server); }

}  // namespace kiwaro::com::server
