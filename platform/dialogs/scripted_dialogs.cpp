/*
 * Each Show step logs the box first, then runs the test's hook with the new log entry, and only
 * then takes the next queued answer of its own kind. Because of this order, a hook can still queue
 * the answer the box returns. Each kind has its own queue, and answers are taken from the front.
 */
#include "platform/dialogs/scripted_dialogs.h"

#include <QPrinter>

namespace kiwaro {

int ScriptedDialogs::ShowMessageBox(const QString& text, const QString& title, int style) {
    shown_.push_back({ShownBox::Kind::Message, text, title, style, {}});
    if (hook_) hook_(shown_.back());
    if (!answers_.empty()) {
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    return (style & 7) == kStyleYesNo || (style & 7) == kStyleYesNoCancel ? kAnswerYes : kAnswerOk;
}

QString ScriptedDialogs::ShowInputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    shown_.push_back({ShownBox::Kind::Input, prompt, title, 0, {}});
    // The log entry has no field of its own for the default text, so it is kept in
    // request.fileName.
    shown_.back().request.fileName = defaultText;
    if (hook_) hook_(shown_.back());
    if (inputs_.empty()) return {};
    QString t = inputs_.front();
    inputs_.pop_front();
    return t;
}

std::optional<QString> ScriptedDialogs::ShowFileDialog(const FileDialogRequest& request) {
    shown_.push_back({ShownBox::Kind::File, request.filter, {},
                      request.mode == FileDialogRequest::Mode::Save ? 1 : 0, request});
    if (hook_) hook_(shown_.back());
    if (files_.empty()) return std::nullopt;
    auto f = files_.front();
    files_.pop_front();
    return f;
}

bool ScriptedDialogs::ShowPrintDialog(QPrinter& printer) {
    shown_.push_back({ShownBox::Kind::Print, printer.docName(), {}, 0, {}});
    if (hook_) hook_(shown_.back());
    if (prints_.empty()) return false;
    const auto file = prints_.front();
    prints_.pop_front();
    // A queued nullopt answers Cancel, just as an empty queue does; a path makes the printer write
    // a PDF there, so a test can inspect what was printed.
    if (!file) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*file);
    return true;
}

}  // namespace kiwaro
