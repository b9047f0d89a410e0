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
#else
// Entry points that would succeed: only the marker can stop registration.
FIXTURE_EXPORT HResult DllRegisterServer() { return kiwaro::com::kOk; }
FIXTURE_EXPORT HResult DllUnregisterServer() { return kiwaro::com::kOk; }
#endif
