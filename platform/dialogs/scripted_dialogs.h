#pragma once
// Dialogs for tests: answers come from a queue, and every box shown is logged.
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/dialogs/dialogs.h"

namespace kiwaro {

struct ShownBox {
    enum class Kind { Message, Input, File, Print };
    Kind kind;
    QString text;   // message text, input prompt or file filter
    QString title;
    int style = 0;  // message style; file dialog mode (0 open, 1 save)
    FileDialogRequest request;  // for file dialogs
};

class ScriptedDialogs : public Dialogs {
public:
    // Answers are used in order; a box with no answer queued takes the default
    // (OK / Yes for messages, empty text for input, cancel for files).
    void QueueAnswer(int answer) { answers_.push_back(answer); }
    void QueueInput(const QString& text) { inputs_.push_back(text); }
    void QueueFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
    // A print dialog answered with a PDF file: the printer prints into it. None queued: cancel.
    void QueuePrint(std::optional<QString> pdfFile) { prints_.push_back(std::move(pdfFile)); }
    // Runs while a box is "open", for tests that act during a modal box.
    void OnShow(std::function<void(const ShownBox&)> hook) { hook_ = std::move(hook); }

    const std::vector<ShownBox>& shown() const { return shown_; }
    void ClearLog() { shown_.clear(); }

protected:
    int ShowMessageBox(const QString& text, const QString& title, int style) override;
    QString ShowInputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override;
    bool ShowPrintDialog(QPrinter& printer) override;

private:
    std::deque<int> answers_;
    std::deque<QString> inputs_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::optional<QString>> prints_;
    std::vector<ShownBox> shown_;
    std::function<void(const ShownBox&)> hook_;
};

}  // namespace kiwaro
