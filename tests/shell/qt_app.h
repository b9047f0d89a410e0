#pragma once
// The shell's tests share one QApplication, prepared as the program prepares its own, and each
// test gets scripted dialogs and a fresh application folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/dialogs/scripted_dialogs.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::testing {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScriptedDialogs& dialogs() { return *dialogs_; }
    const TempAppFolder& app() { return *app_; }

private:
    ScriptedDialogs* dialogs_ = nullptr;
    std::unique_ptr<Dialogs> previous_;
    std::unique_ptr<TempAppFolder> app_;
};

// Types `text` into `widget` key by key, as a keyboard with an input method would.
void TypeText(QWidget* widget, const QString& text);

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int ms = 5000);

}  // namespace kiwaro::testing
