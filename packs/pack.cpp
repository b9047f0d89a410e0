// A movie pack: an in-process server with one class whose one method writes one of the pack's
// movies to "temp.swf" beside the pack. Built once for each grade (KIWARO_PACK_GRADE 1 to 6).
#include <cstdint>
#include <span>

#include "child/child.h"
#include "platform/com/server.h"

#if !defined(KIWARO_PACK_GRADE) || KIWARO_PACK_GRADE < 1 || KIWARO_PACK_GRADE > 6
#error "KIWARO_PACK_GRADE must be 1 to 6"
#endif

namespace {

using namespace kiwaro::com;

struct PackNames {
    const char* pack;
    const char* className;
    const char* interfaceName;
    const char* progId;
    const char16_t* method;
    Guid classId;
    Guid interfaceId;
    Guid typeLibId;
};

// Fixed for good: installed registrations refer to these identifiers.
constexpr PackNames kGrades[] = {
    {"QMT01", "hz1", "_hz1", "QMT01.hz1", u"SaveShz01", GuidLiteral("{C7342116-6EF6-4BA1-8E6D-4161054ED849}"),
     GuidLiteral("{1B9E6B17-1C60-410B-9E3B-4CA719EE574F}"), GuidLiteral("{9C21AFF1-A58E-458B-B990-37BAFFD4A7BD}")},
    {"QMT02", "hz2", "_hz2", "QMT02.hz2", u"SaveShz02", GuidLiteral("{75AC5E60-8AC6-440A-A1A7-93060A53F755}"),
     GuidLiteral("{DCEA686C-C2DA-4A2A-B691-7FBD108E7F32}"), GuidLiteral("{735B71BC-FD37-4DF8-B6AE-78CFE133B4DA}")},
    {"QMT03", "hz3", "_hz3", "QMT03.hz3", u"SaveShz03", GuidLiteral("{805321F3-3EB7-4532-86E4-62C5AC4D1C59}"),
     GuidLiteral("{9EE613FD-D62F-4AC2-96D3-54E5CE986712}"), GuidLiteral("{2A147BA8-8586-4792-9791-AAB1476551F3}")},
    {"QMT04", "hz4", "_hz4", "QMT04.hz4", u"SaveShz04", GuidLiteral("{3C8C3DA3-05A4-4845-97FF-8F82064A1123}"),
     GuidLiteral("{4D566AEB-1377-4BF4-BC3A-F52DE80BAC76}"), GuidLiteral("{105824B0-426D-4DD1-BFF6-360C20718D86}")},
    {"QMT05", "hz5", "_hz5", "QMT05.hz5", u"SaveShz05", GuidLiteral("{9C041F16-2BA2-4498-AC47-5FA5F8C59FB2}"),
     GuidLiteral("{63A59423-D5AF-407C-A32B-74659D7B371B}"), GuidLiteral("{56E11D8D-D8EE-4FE0-ADB7-CD2EAF91B7E3}")},
    {"QMT06", "hz6", "_hz6", "QMT06.hz6", u"SaveShz06", GuidLiteral("{B1B7D6D0-A896-4812-AA97-A6B24534F881}"),
     GuidLiteral("{B494CA64-9C60-43B4-880A-6A047B920B54}"), GuidLiteral("{45A24AFB-42F0-40D4-B837-388127BE267A}")},
};
constexpr const PackNames& kThis = kGrades[KIWARO_PACK_GRADE - 1];

// The method's one parameter, WordID, is a 16-bit integer; callers' text is converted before it runs.
constexpr VarType kWordIdParameter[] = {VarType::kInt16};

// Writes movie number WordID to "temp.swf" in the pack's folder. Never fails: a movie the pack
// does not hold, or a folder it cannot write, leaves no new file. The result is always empty.
void SaveMovie(std::span<const Variant> args, Variant& result) {
    const std::int16_t wordId = *args[0].get<std::int16_t>();
    kiwaro::child::WriteResourceToFile(wordId, "CUSTOM", kiwaro::child::ModuleFolder() / "temp.swf",
                                       kiwaro::text::Durability::kScratch);
    result = Variant();
}

constexpr server::Method kMethods[] = {{kThis.method, 0x60030000, kWordIdParameter, &SaveMovie}};

constexpr server::Description kServer{kThis.progId,    kThis.className, kThis.interfaceName, kThis.pack,
                                      "1.0",           kThis.classId,   kThis.interfaceId,   kThis.typeLibId,
                                      kMethods};

#define KIWARO_TEXT(x) #x
#define KIWARO_PACK_FILE(n) "QMT0" KIWARO_TEXT(n) ".so"
[[gnu::used, gnu::section(".note.kiwaro.version"), gnu::aligned(4)]] constexpr auto kVersionNote = server::VersionNote(
    "FileVersion=1.0\0ProductVersion=1.0\0OriginalFilename=" KIWARO_PACK_FILE(KIWARO_PACK_GRADE) "\0OLESelfRegister");

}  // namespace

#define KIWARO_EXPORT extern "C" __attribute__((visibility("default")))

KIWARO_EXPORT HResult DllRegisterServer() { return server::RegisterServer(kServer); }
KIWARO_EXPORT HResult DllUnregisterServer() { return server::UnregisterServer(kServer); }
KIWARO_EXPORT HResult DllGetClassObject(const Guid* classId, const Guid* iid, void** out) {
    return server::GetClassObject(kServer, classId, iid, out);
}
KIWARO_EXPORT HResult DllCanUnloadNow() { return server::CanUnloadNow(); }
