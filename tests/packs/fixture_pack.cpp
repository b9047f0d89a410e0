// Damaged movie packs for the tests: each differs from a good pack in one way.
#include "platform/com/server.h"

using kiwaro::com::HResult;

#if defined(FIXTURE_WRONG_MARKER)
[[gnu::used, gnu::section(".note.kiwaro.version"), gnu::aligned(4)]] constexpr auto kVersionNote =
    kiwaro::com::server::VersionNote("FileVersion=1.0\0OLESelfRegistered");
#elif !defined(FIXTURE_NO_MARKER)
[[gnu::used, gnu::section(".note.kiwaro.version"), gnu::aligned(4)]] constexpr auto kVersionNote =
    kiwaro::com::server::VersionNote("FileVersion=1.0\0OLESelfRegister");
#endif

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(FIXTURE_NO_EXPORT)
FIXTURE_EXPORT int NotAServer() { return 0; }
#elif defined(FIXTURE_NUMBERED)
// A server whose class, ProgID ("Fixture.N") and identifiers come from $FIXTURE_SERVER_NUMBER, so
// that many registrations of one file each add entries of their own.
#include <cstdlib>
#include <string>

namespace {
const kiwaro::com::server::Description& Numbered() {
    static const std::string number = std::getenv("FIXTURE_SERVER_NUMBER") ? std::getenv("FIXTURE_SERVER_NUMBER") : "0";
    static const std::string progId = "Fixture." + number;
    static const std::string className = "fixture" + number;
    static const std::string interfaceName = "_fixture" + number;
    static const auto guid = [](std::uint16_t kind) {
        kiwaro::com::Guid g;
        g.data1 = static_cast<std::uint32_t>(std::strtoul(number.c_str(), nullptr, 10));
        g.data2 = kind;
        return g;
    };
    static const kiwaro::com::server::Description description{progId, className, interfaceName, className, "1.0",
                                                              guid(1), guid(2), guid(3), {}};
    return description;
}
}  // namespace

FIXTURE_EXPORT HResult DllRegisterServer() { return kiwaro::com::server::RegisterServer(Numbered()); }
FIXTURE_EXPORT HResult DllUnregisterServer() { return kiwaro::com::server::UnregisterServer(Numbered()); }
#else
// Entry points that would succeed: only the marker can stop registration.
FIXTURE_EXPORT HResult DllRegisterServer() { return kiwaro::com::kOk; }
FIXTURE_EXPORT HResult DllUnregisterServer() { return kiwaro::com::kOk; }
#endif
