// Loads the ad browser module from the program's folder on first use.
#include "platform/web/controls.h"

#include "platform/failure/failure.h"
#include "platform/module/module.h"

namespace kiwaro::web {
namespace {

constexpr const char* kModuleName = "kiwaro-ad-browser.so";

const ControlMaker& Maker() {
    // Stays null when loading throws, so a later call tries the load again; once set it is never
    // reset.
    static const ControlMaker* maker = nullptr;  // the window's thread only
    if (maker == nullptr) {
        const module::Entry entry = module::LoadModuleEntry(kModuleName, "kiwaro_ad_browser");
        if (entry.missing) {
            throw Failure(QStringLiteral("广告面板的模块 %1 不在本软件的文件夹里，无法载入。请重新安装本软件")
                              .arg(QString::fromLatin1(kModuleName)));
        }
        if (entry.address == nullptr) {
            throw Failure(QStringLiteral("广告面板的模块 %1 无法载入：%2。请重新安装本软件")
                              .arg(QString::fromLatin1(kModuleName), QString::fromLocal8Bit(entry.error.c_str())));
        }
        // The entry returns the address of a table the module holds itself; that pointer is kept
        // and serves every later call.
        maker = reinterpret_cast<KiwaroAdBrowserEntry>(entry.address)();
    }
    return *maker;
}

}  // namespace

std::unique_ptr<TransferControl> MakeTransfer() { return std::unique_ptr<TransferControl>(Maker().makeTransfer()); }

// Handed out by reference: PageControl's destructor is protected, so callers cannot delete it
// through this interface.
PageControl& MakePageView(QWidget* parent) { return *Maker().makePageView(parent); }

}  // namespace kiwaro::web
