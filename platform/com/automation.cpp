/*
 * Creates automation objects by ProgID and calls their members by name. Each server library stays
 * loaded while objects made from it live. CreateObject resolves the ProgID through the kept
 * registry and gets a shared LoadedServer from LoadServer. It then asks the server's class-object
 * entry for a factory, which makes the dispatch interface the Object holds. Every LoadedServer is
 * shared through pointers whose deleter, Linger, parks it in the process-wide table instead of
 * unloading it. LoadServer revives parked servers, and FreeUnusedLibraries unloads them.
 */
#include "platform/com/automation.h"

#include <map>
#include <mutex>

#include "platform/com/interfaces.h"
#include "platform/com/library.h"
#include "platform/com/registry.h"
#include "platform/failure/failure.h"

namespace fs = std::filesystem;

namespace kiwaro::com {

// A server library loaded for the objects made from it.
struct LoadedServer {
    // Members initialize in declaration order, so library is loaded before either entry is looked
    // up. A refused file or a missing entry throws here, and the Library already made is
    // destroyed, which unloads it.
    explicit LoadedServer(const fs::path& file)
        : library(std::make_unique<Library>(file)),
          getClassObject(reinterpret_cast<GetClassObjectEntry>(library->EntryPoint(kGetClassObjectName))),
          canUnloadNow(reinterpret_cast<CanUnloadNowEntry>(library->EntryPoint(kCanUnloadNowName))) {}
    ~LoadedServer();
    std::unique_ptr<Library> library;
    GetClassObjectEntry getClassObject;
    CanUnloadNowEntry canUnloadNow;
};

namespace {

struct ServerTable {
    std::mutex lock;
    // Weak pointers, so the table alone never keeps a server in use; an expired entry means every
    // Object of that file is gone.
    std::map<fs::path, std::weak_ptr<LoadedServer>> loaded;
    // Libraries that still had live objects or locks when their last client object went.
    std::vector<std::unique_ptr<LoadedServer>> lingering;
};

ServerTable& Servers() {
    static ServerTable* table = new ServerTable;  // outlives every object, even at exit
    return *table;
}

// Unloads the lingering libraries that allow it now.
void FreeUnused(ServerTable& t) {
    // The caller holds t.lock. Erasing an entry destroys its Library and so unloads the file,
    // which is why canUnloadNow is asked first.
    std::erase_if(t.lingering, [](const std::unique_ptr<LoadedServer>& s) { return s->canUnloadNow() == kOk; });
}

// The deleter of every shared LoadedServer. It parks the server under the lock instead of deleting
// it, so it must not run while the caller already holds t.lock.
void Linger(LoadedServer* s) {
    ServerTable& t = Servers();
    std::lock_guard guard(t.lock);
    t.lingering.emplace_back(s);
}

std::shared_ptr<LoadedServer> LoadServer(const fs::path& file) {
    ServerTable& t = Servers();
    std::lock_guard guard(t.lock);
    // operator[] inserts an empty weak pointer for a new file; lock() on that, or on one whose
    // objects are all gone, yields null.
    if (auto live = t.loaded[file].lock()) return live;
    // A library whose last object went stays loaded until FreeUnusedLibraries: the next object
    // of the same library, typically the next selection, then costs no load.
    for (auto it = t.lingering.begin(); it != t.lingering.end(); ++it) {
        if ((*it)->library->file() == file) {
            // The revived server gets the Linger deleter again, so it returns to lingering when
            // its next objects are gone.
            std::shared_ptr<LoadedServer> again(it->release(), Linger);
            t.lingering.erase(it);
            t.loaded[file] = again;
            return again;
        }
    }
    // The constructor may throw, leaving only the empty weak pointer in the table.
    std::shared_ptr<LoadedServer> server(new LoadedServer(file), Linger);
    t.loaded[file] = server;
    return server;
}

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// QString stores UTF-16 and size() counts its code units, so "101" gives three char16_t.
std::u16string ToUtf16(const QString& text) { return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())}; }

}  // namespace

LoadedServer::~LoadedServer() = default;

// The moved-from object keeps a null interface, so its destructor releases nothing.
Object::Object(Object&& other) noexcept
    : server_(std::move(other.server_)), dispatch_(std::exchange(other.dispatch_, nullptr)) {}

Object& Object::operator=(Object&& other) noexcept {
    if (this != &other) {
        // Drops this object's own interface and library share before taking the other's.
        Release();
        server_ = std::move(other.server_);
        dispatch_ = std::exchange(other.dispatch_, nullptr);
    }
    return *this;
}

Object::~Object() { Release(); }

fs::path Object::ServerFile() const { return server_ ? server_->library->file() : fs::path(); }

void Object::Release() {
    // The interface goes first, because its Release runs library code while server_ still holds
    // the library.
    if (dispatch_) std::exchange(dispatch_, nullptr)->Release();
    server_.reset();
}

Object CreateObject(const QString& progId) {
    const std::string name = progId.toStdString();
    const auto fail = [&](HResult code, const std::string& why) {
        return Failure(QStringLiteral("无法创建对象“%1”：%2").arg(progId, FromUtf8(why)), code);
    };
    try {
        const std::shared_ptr<const Registry> registry = Registry::ReadKept(Registry::Location());
        const std::optional<Guid> classId = registry->ClassOfProgId(name);
        if (!classId) throw fail(kInvalidClassString, "它没有登记，请重新安装程序");
        const ClassEntry* entry = registry->FindClass(*classId);
        if (!entry) throw fail(kClassNotRegistered, "它的类 " + classId->ToString() + " 没有登记，请重新安装程序");

        // If anything below throws, object's destructor drops its share, and the server lingers
        // rather than unloads.
        Object object;
        object.server_ = LoadServer(entry->server);
        void* made = nullptr;
        IClassFactory* factory = nullptr;
        HResult code = object.server_->getClassObject(&*classId, &kIidClassFactory, &made);
        if (Failed(code)) {
            throw fail(code, "程序库 " + entry->server.string() + " 不提供它（" + Describe(code) + "）");
        }
        factory = static_cast<IClassFactory*>(made);
        code = factory->CreateInstance(nullptr, kIidDispatch, &made);
        // The factory is released whether or not CreateInstance succeeded; only the dispatch
        // pointer is kept.
        factory->Release();
        if (Failed(code)) throw fail(code, Describe(code) + "（" + HexCode(code) + "）");
        object.dispatch_ = static_cast<IDispatch*>(made);
        return object;
    } catch (const Error& e) {
        throw fail(e.code(), e.what());
    }
}

Variant CallByName(Object& object, const QString& method, std::vector<Variant> args) {
    if (!object) throw Failure(QStringLiteral("对象还没有创建"), kPointer);
    DispId id = 0;
    HResult code = object.dispatch_->GetIdOfName(ToUtf16(method).c_str(), &id);
    if (Failed(code)) {
        // %1 receives the description and %2 the method name, so the text shows the method first.
        throw Failure(QStringLiteral("对象没有方法 %2：%1").arg(FromUtf8(Describe(code)), method), code);
    }
    Variant result;
    std::uint32_t badArgument = 0;
    code = object.dispatch_->Invoke(id, args.data(), static_cast<std::uint32_t>(args.size()), &result, &badArgument);
    if (Failed(code)) throw Failure(QStringLiteral("调用 %1 失败：%2").arg(method, FromUtf8(Describe(code))), code);
    return result;
}

Variant TextArgument(const QString& text) { return Variant(ToUtf16(text)); }

// Only lingering servers are considered; a server with a live Object is not in that list.
void FreeUnusedLibraries() {
    ServerTable& t = Servers();
    std::lock_guard guard(t.lock);
    FreeUnused(t);
}

}  // namespace kiwaro::com
