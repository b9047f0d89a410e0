#pragma once
// The object registry: what registration records (ProgID -> class, class -> in-process server,
// interfaces, type libraries), kept in one small text file that is read and written whole.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"

namespace kiwaro::com {

struct ClassEntry {
    std::string name;                // "hz1"
    std::filesystem::path server;    // absolute path of the in-process server library
    std::string threadingModel;      // "Apartment"
    friend bool operator==(const ClassEntry&, const ClassEntry&) = default;
};

struct InterfaceEntry {
    std::string name;  // "_hz1"
    Guid typeLib;
    friend bool operator==(const InterfaceEntry&, const InterfaceEntry&) = default;
};

struct TypeLibEntry {
    std::string name;     // "QMT01"
    std::string version;  // "1.0"
    std::filesystem::path file;
    friend bool operator==(const TypeLibEntry&, const TypeLibEntry&) = default;
};

class Registry {
public:
    // $KIWARO_REGISTRY when set and not empty; otherwise "kiwaro/registry" in $XDG_CONFIG_HOME,
    // or in ~/.config.
    static std::filesystem::path Location();

    // A missing file is an empty registry. Throws Error naming the file and line when the file
    // cannot be read or is damaged.
    static Registry Read(const std::filesystem::path& file);
    static Registry Parse(std::string_view bytes, const std::string& source);
    // As Read, but the registry parsed last time is given again while the file is unchanged
    // (same file, size, change times); any other state of the file is read afresh.
    static std::shared_ptr<const Registry> ReadKept(const std::filesystem::path& file);
    // Replaces the file crash-safely (its folder is created when missing); throws Error.
    void Write(const std::filesystem::path& file) const;
    std::string Serialize() const;
    // Read, change and write back under an exclusive lock on the file `file`.lock beside it, so
    // that registrations made at the same time all stay. Throws Error.
    static void Update(const std::filesystem::path& file, const std::function<void(Registry&)>& change);

    // Lookups; ProgIDs compare without regard to case.
    std::optional<Guid> ClassOfProgId(std::string_view progId) const;
    const ClassEntry* FindClass(const Guid& id) const;
    const InterfaceEntry* FindInterface(const Guid& id) const;
    const TypeLibEntry* FindTypeLib(const Guid& id) const;
    // The ProgIDs that lead to the class.
    std::map<std::string, Guid> ProgIds() const { return progIds_; }

    // Adding replaces an entry with the same key. Throws Error for a server or type library path
    // that is not absolute, and for names that the file cannot hold (empty, tabs, line breaks).
    void SetProgId(std::string_view progId, const Guid& classId);
    void SetClass(const Guid& id, ClassEntry entry);
    void SetInterface(const Guid& id, InterfaceEntry entry);
    void SetTypeLib(const Guid& id, TypeLibEntry entry);
    // Removes the class and the ProgIDs that lead to it.
    void RemoveClass(const Guid& id);
    void RemoveInterface(const Guid& id);
    void RemoveTypeLib(const Guid& id);

    friend bool operator==(const Registry&, const Registry&) = default;

private:
    std::map<std::string, Guid> progIds_;
    std::map<Guid, ClassEntry> classes_;
    std::map<Guid, InterfaceEntry> interfaces_;
    std::map<Guid, TypeLibEntry> typeLibs_;
};

}  // namespace kiwaro::com
