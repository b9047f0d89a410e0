#include "platform/dialogs/dialogs.h"

namespace kiwaro {
namespace {
std::unique_ptr<Dialogs>& Slot() {
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
}  // namespace

Dialogs& CurrentDialogs() {
    auto& slot = Slot();
    if (!slot) slot = MakeQtDialogs();
    return *slot;
}

std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs) {
    return std::exchange(Slot(), std::move(dialogs));
}

}  // namespace kiwaro
