// Opens the sound device through its module, loaded from the program's folder on first use.
#include <QCoreApplication>

#include <mutex>

#include "platform/audio/device_module.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "platform/module/module.h"

namespace kiwaro::audio {
namespace {

KiwaroOpenSoundDevice LoadModule() {
    // A module that does not load leaves the program without a device, like a missing card.
    return reinterpret_cast<KiwaroOpenSoundDevice>(
        module::LoadModuleEntry("kiwaro-sound-device.so", "kiwaro_open_sound_device").address);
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
