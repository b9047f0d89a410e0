#pragma once
// The server side of the object layer, for in-process server libraries (the movie packs): a
// dispatch object built from a table of methods, its class factory, and the work behind the four
// entry points. Free of Qt.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/com/variant.h"

namespace kiwaro::com::server {

// A method reachable by name. Its arguments arrive converted to the declared parameter types.
struct Method {
    std::u16string_view name;
    DispId id;
    std::span<const VarType> parameters;
    void (*run)(std::span<const Variant> args, Variant& result);
};

// What one server library holds and registers: one creatable class with one dual interface.
struct Description {
    std::string_view progId;         // "QMT01.hz1"
    std::string_view className;      // "hz1"
    std::string_view interfaceName;  // "_hz1"
    std::string_view typeLibName;    // "QMT01"
    std::string_view version;        // "1.0"
    Guid classId;
    Guid interfaceId;
    Guid typeLibId;
    std::span<const Method> methods;
};

// The four entry points; they never throw.
HResult RegisterServer(const Description& server) noexcept;
HResult UnregisterServer(const Description& server) noexcept;
HResult GetClassObject(const Description& server, const Guid* classId, const Guid* iid, void** out) noexcept;
HResult CanUnloadNow() noexcept;

// A new object of the server's class, holding one reference (for tests of the dispatch rules).
IDispatch* NewObject(const Description& server);

// The version information that installers read without loading the library: an ELF note,
// owner "Kiwaro", whose text is NUL-separated entries such as "FileVersion=1.0" and the
// self-registration marker "OLESelfRegister". Place one with
//   [[gnu::used, gnu::section(".note.kiwaro.version"), gnu::aligned(4)]] constexpr auto note = VersionNote("...");
template <std::size_t N>
struct VersionNoteLayout {
    std::uint32_t nameSize = 7;
    std::uint32_t textSize = N;
    std::uint32_t type = 1;
    char name[8] = {'K', 'i', 'w', 'a', 'r', 'o', '\0', '\0'};
    char text[(N + 3) / 4 * 4] = {};
};

template <std::size_t N>
consteval VersionNoteLayout<N> VersionNote(const char (&text)[N]) {
    VersionNoteLayout<N> note;
    for (std::size_t i = 0; i < N; ++i) note.text[i] = text[i];
    return note;
}

}  // namespace kiwaro::com::server
