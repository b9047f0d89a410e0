#pragma once
// The settings window opened for real, offscreen, in a fresh application folder with the skin
// and the six default lists; dialogs scripted. A stand-in "Word" records the way back.
#include <QStringList>

#include <filesystem>
#include <string>

#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "tests/shell/qt_app.h"
#include "tests/support/file_size_limit.h"

namespace kiwaro::testing {

class SettingsTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows "Setting" (a fresh window when none is loaded) and returns it.
    shell::Window& Open();
    shell::Window* Setting();

    shell::Button& Button(const char* name);
    shell::ComboBox& Grades();
    shell::ListBox& Lines();
    shell::TextBox& NameBox();
    shell::TextBox& PhotoBox();
    void Click(const char* button);
    // Picks grade 1 … 6 in the grade choice, as a click on its entry does.
    void PickGrade(int grade);
    QStringList Items();
    // The boxes shown so far, each as "title|style".
    QStringList Boxes();

    std::filesystem::path Config(const std::string& name) { return app() / ("config/" + name); }
    // Writes UTF-8 text to a file as GBK bytes.
    void WriteGbk(const std::filesystem::path& file, const QString& text);
    std::string Gbk(const QString& text);
    // The program's default list resource of a grade, as bytes.
    std::string DefaultList(int grade);

    int programEnds_ = 0;
};

}  // namespace kiwaro::testing
