// Opens the sound device through its module, loaded by absolute path on first use: beside the
// program file, or where the build made it (for tests and benchmarks run in the build folder).
#include <dlfcn.h>

#include <QCoreApplication>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/audio/device_module.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"

namespace kiwaro::audio {
namespace {

constexpr const char* kModuleName = "kiwaro-sound-device.so";

KiwaroOpenSoundDevice LoadModule() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    for (const std::filesystem::path& file : {program.parent_path() / kModuleName, std::filesystem::path(KIWARO_SOUND_DEVICE_BUILT)}) {
        if (file.is_relative() || !std::filesystem::is_regular_file(file, ec)) continue;
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        if (auto open = reinterpret_cast<KiwaroOpenSoundDevice>(::dlsym(module, "kiwaro_open_sound_device"))) {
            return open;  // stays loaded: the device's code runs until the program ends
        }
        ::dlclose(module);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Output> MakeDeviceOutput() {
    if (QCoreApplication::instance() == nullptr) return nullptr;  // the device needs Qt's event loop
    static std::once_flag once;
    static KiwaroOpenSoundDevice open = nullptr;
    std::call_once(once, [] { open = LoadModule(); });
    if (open == nullptr) return nullptr;
    return std::unique_ptr<Output>(open(&Mix));
}

}  // namespace kiwaro::audio
