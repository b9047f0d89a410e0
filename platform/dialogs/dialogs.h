#pragma once
// The one seam for modal boxes and file dialogs: the Qt boxes in the program, a scripted twin in tests.
#include <QString>
#include <memory>
#include <optional>

class QCoreApplication;
class QPrinter;

namespace kiwaro {

// Message box answers, as the windows compare them.
enum Answer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Message box styles: buttons in the low bits, the icon in 16/32/48/64.
enum Style : int {
    kStyleOk = 0, kStyleOkCancel = 1, kStyleYesNoCancel = 3, kStyleYesNo = 4,
    kIconCritical = 16, kIconQuestion = 32, kIconExclamation = 48, kIconInformation = 64,
};

struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString filter;    // "description|pattern|description|pattern"
    QString initDir;   // empty: the platform's default
    int flags = 0;     // 4: hide the read-only box (no effect here)
    QString fileName;  // shown at first; the name chosen last time
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Every box first takes the mouse grab from whatever holds it (a hover button does), so the
    // box answers the pointer.
    // Shows a modal box and returns the answer (kAnswerOk, kAnswerYes, ...).
    int MessageBox(const QString& text, const QString& title, int style);
    // The typed text; an empty text on Cancel.
    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText);
    // The chosen full path; nothing on Cancel.
    std::optional<QString> FileDialog(const FileDialogRequest& request);
    // The system's print dialog for `printer`; true when the user chose to print, the printer
    // then set up as chosen.
    bool PrintDialog(QPrinter& printer);

protected:
    virtual int ShowMessageBox(const QString& text, const QString& title, int style) = 0;
    virtual QString ShowInputBox(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    virtual std::optional<QString> ShowFileDialog(const FileDialogRequest& request) = 0;
    virtual bool ShowPrintDialog(QPrinter& printer) = 0;
};

// The dialogs in use; the Qt ones unless a test or the start-up installed others.
Dialogs& CurrentDialogs();
// Installs `dialogs` and returns the ones it replaces.
std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs);
std::unique_ptr<Dialogs> MakeQtDialogs();
// Loads Qt's own Chinese texts (button captions "是", "否", "确定", "取消"), so the boxes speak
// the program's language; without the translation installed they stay in English.
void InstallChineseTranslation(QCoreApplication& app);

}  // namespace kiwaro
