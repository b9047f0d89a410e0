/*
 * Routes every box through one process-wide Dialogs object, built lazily as the Qt implementation.
 * Each public call first releases the mouse grab and then runs the matching virtual Show step. A
 * test can swap the object with InstallDialogs at any time, and CurrentDialogs builds the Qt one
 * only while the slot is empty.
 */
#include "platform/dialogs/dialogs.h"

#include <QWidget>

namespace kiwaro {
namespace {
std::unique_ptr<Dialogs>& Slot() {
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
// A widget holding the grab would keep every click the box should get.
void ReleaseMouseGrab() {
    if (QWidget* holder = QWidget::mouseGrabber()) holder->releaseMouse();
}
}  // namespace

int Dialogs::MessageBox(const QString& text, const QString& title, int style) {
    ReleaseMouseGrab();
    return ShowMessageBox(text, title, style);
}

QString Dialogs::InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    ReleaseMouseGrab();
    return ShowInputBox(prompt, title, defaultText);
}

std::optional<QString> Dialogs::FileDialog(const FileDialogRequest& request) {
    ReleaseMouseGrab();
    return ShowFileDialog(request);
}

bool Dialogs::PrintDialog(QPrinter& printer) {
    ReleaseMouseGrab();
    return ShowPrintDialog(printer);
}

Dialogs& CurrentDialogs() {
    auto& slot = Slot();
    // Installing a null pointer empties the slot, so the next call here builds fresh Qt dialogs.
    if (!slot) slot = MakeQtDialogs();
    return *slot;
}

std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs) {
    return std::exchange(Slot(), std::move(dialogs));
}

}  // namespace kiwaro
