// This test program lies beside a damaged ad browser module, or in a folder without one (see
// CMakeLists.txt), as a program would in an application folder whose module was cut short or
// lost: the menu with an AdHost reports it in the error box and works all the same.
#include <gtest/gtest.h>

#include "platform/audio/output.h"
#include "shell/menu/menu.h"
#include "shell/window.h"
#include "shell/windows.h"
#include "tests/shell/qt_app.h"

namespace kiwaro {
namespace {

using testing::ShellTest;

TEST_F(ShellTest, MenuReportsABrowserModuleThatDoesNotLoad) {
    audio::InstallOutput(std::make_unique<audio::NullOutput>());
    menu::RegisterMainMenu();
    shell::SetOnLastWindowUnloaded([] {});
    testing::WriteBytes(app() / "config" / "adhost.ini", "127.0.0.1:9\r\n");
    shell::ShowWindow(QStringLiteral("Word"));
    ASSERT_EQ(dialogs().shown().size(), 1u) << "folder with the " << KIWARO_MODULE_FOLDER << " module";
    EXPECT_EQ(dialogs().shown()[0].title, QStringLiteral("系统警告"));
    EXPECT_TRUE(dialogs().shown()[0].text.contains(QStringLiteral("kiwaro-ad-browser.so"))) << dialogs().shown()[0].text.toStdString();
    EXPECT_NE(shell::LoadedWindow(QStringLiteral("Word")), nullptr) << "the menu opens all the same";
    shell::UnloadWindow(QStringLiteral("Word"));
    audio::InstallOutput(nullptr);
}

}  // namespace
}  // namespace kiwaro
