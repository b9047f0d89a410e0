#include "tests/settings/settings_fixture.h"

#include "catalogue/grades.h"
#include "child/child.h"
#include "platform/failure/failure.h"
#include "platform/resources/resources.h"
#include "platform/text/gbk.h"
#include "settings/settings.h"
#include "shell/windows.h"

namespace kiwaro::testing {
namespace {

// Stands in for the main menu so the return button can be watched on its own.
class MenuStandIn : public shell::Window {
public:
    MenuStandIn() : Window(QStringLiteral("menu"), QImage()) {}
};

}  // namespace

void SettingsTest::SetUp() {
    ShellTest::SetUp();
    // An ASSERT in SetUp stops the test here when the write reports a nonzero result.
    ASSERT_EQ(child::WriteResourceToFile(101, "SKIN", app() / "skin.skn"), 0);
    settings::RegisterSettingsWindow();
    shell::RegisterWindow(QStringLiteral("Word"), [] { return std::make_unique<MenuStandIn>(); });
    // Counts every report from the shell that its last window is gone, so tests can check how many
    // times that happened.
    shell::SetOnLastWindowUnloaded([this] { ++programEnds_; });
}

void SettingsTest::TearDown() {
    for (const char* name : {"Setting", "Record", "Word"}) shell::UnloadWindow(QString::fromLatin1(name));
    // Lets events queued by the unloads run while the shell still exists.
    QCoreApplication::processEvents();
    ShellTest::TearDown();
}

shell::Window& SettingsTest::Open() {
    shell::Window& window = shell::ShowWindow(QStringLiteral("Setting"));
    window.show();
    return window;
}

// Null when no settings window is loaded, for instance after it closed itself; Child turns that
// into a Failure.
shell::Window* SettingsTest::Setting() { return shell::LoadedWindow(QStringLiteral("Setting")); }

template <typename T>
static T& Child(shell::Window* window, const QString& name) {
    // Throws instead of asserting so the accessors can return references; a test that reaches this
    // fails with the message.
    if (!window) throw Failure(QStringLiteral("the settings window is not loaded"));
    T* found = window->findChild<T*>(name);
    if (!found) throw Failure(QStringLiteral("no control ") + name);
    return *found;
}

shell::Button& SettingsTest::Button(const char* name) {
    return Child<shell::Button>(Setting(), QString::fromLatin1(name));
}
shell::ComboBox& SettingsTest::Grades() { return Child<shell::ComboBox>(Setting(), QStringLiteral("grades")); }
shell::ListBox& SettingsTest::Lines() { return Child<shell::ListBox>(Setting(), QStringLiteral("lines")); }
shell::TextBox& SettingsTest::NameBox() { return Child<shell::TextBox>(Setting(), QStringLiteral("nameBox")); }
shell::TextBox& SettingsTest::PhotoBox() { return Child<shell::TextBox>(Setting(), QStringLiteral("photoBox")); }

void SettingsTest::Click(const char* button) { QTest::mouseClick(&Button(button), Qt::LeftButton); }

// Grades count from 1 and list entries from 0, so grade 3 selects index 2.
void SettingsTest::PickGrade(int grade) { Grades().SetListIndex(grade - 1); }

QStringList SettingsTest::Items() {
    QStringList items;
    // Lines() is looked up again on each pass; entries are read in list order.
    for (int i = 0; i < Lines().ListCount(); ++i) items << Lines().List(i);
    return items;
}

QStringList SettingsTest::Boxes() {
    QStringList boxes;
    // A box with title T and style S becomes "T|S".
    for (const ShownBox& box : dialogs().shown()) boxes << QStringLiteral("%1|%2").arg(box.title).arg(box.style);
    return boxes;
}

std::string SettingsTest::Gbk(const QString& text) { return text::ToGbk(text); }

void SettingsTest::WriteGbk(const std::filesystem::path& file, const QString& text) { WriteBytes(file, Gbk(text)); }

std::string SettingsTest::DefaultList(int grade) {
    // The grade must be one the table knows, since ByNumber's result is used unchecked; a missing
    // resource yields empty bytes.
    const auto blob = resources::Find("CUSTOM", GradeTable::ByNumber(grade)->defaultListId);
    return blob ? std::string(reinterpret_cast<const char*>(blob->data()), blob->size()) : std::string();
}

}  // namespace kiwaro::testing
