/*
 * Implements the dialogs with Qt widgets, each parented to the active window and run modally with
 * exec. A message box maps the low three style bits to standard buttons and the icon bits to a Qt
 * icon, then maps the clicked button back to the numeric answer the windows compare. The file
 * dialog turns the pipe-separated filter into Qt's form. MakeQtDialogs hands out this
 * implementation, and InstallChineseTranslation loads Qt's own translated button captions.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "platform/dialogs/dialogs.h"

namespace kiwaro {
namespace {

QMessageBox::Icon IconOf(int style) {
    // The mask 0x70 keeps only the icon bits, apart from the button bits; 48 is 16 plus 32, so it
    // is read whole, and any other combination shows no icon.
    switch (style & 0x70) {
        case kIconCritical: return QMessageBox::Critical;
        case kIconQuestion: return QMessageBox::Question;
        case kIconExclamation: return QMessageBox::Warning;
        case kIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

// "bmp文件|*.bmp|所有文件|*.*" -> "bmp文件 (*.bmp);;所有文件 (*.*)". A description that shows
// its pattern already, "图片文件(*.jpg)", is taken as it is: the pattern shows once.
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are taken in pairs, description then pattern; an odd part left over at the end is
    // dropped, and a pair whose two sides are both empty is skipped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
        QString pattern = parts[i + 1];
        // Qt separates the patterns of one filter with spaces, so "*.jpg;*.png" becomes "*.jpg
        // *.png" before it is shown or compared.
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QStringLiteral("(%1)").arg(pattern);
        out << (parts[i].endsWith(shown) ? parts[i] : QStringLiteral("%1 (%2)").arg(parts[i], pattern));
    }
    return out.join(QStringLiteral(";;"));
}

class QtDialogs : public Dialogs {
protected:
    int ShowMessageBox(const QString& text, const QString& title, int style) override {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The parent is the active window, so the box is modal over it; with no active window the
        // box has no parent.
        QMessageBox box(IconOf(style), title, QString(), QMessageBox::NoButton, QApplication::activeWindow());
        // Descriptions quote file names and file contents: shown as they are, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
        struct Button { QMessageBox::StandardButton button; int answer; };
        std::vector<Button> buttons;
        // Only the low three bits choose the buttons; values with no case here, such as 2, show a
        // single OK.
        switch (style & 7) {
            case kStyleOkCancel: buttons = {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}}; break;
            case kStyleYesNoCancel:
                buttons = {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}, {QMessageBox::Cancel, kAnswerCancel}};
                break;
            case kStyleYesNo: buttons = {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}}; break;
            default: buttons = {{QMessageBox::Ok, kAnswerOk}}; break;
        }
        for (const auto& b : buttons) box.addButton(b.button);
        // The first button listed is the default, so Enter answers OK or Yes.
        box.setDefaultButton(buttons.front().button);
        box.exec();
        const auto clicked = box.standardButton(box.clickedButton());
        for (const auto& b : buttons) {
            if (b.button == clicked) return b.answer;
        }
        // Closed without a button: Windows answers Cancel, or No where there is no Cancel.
        return (style & 7) == kStyleYesNo ? kAnswerNo : (style & 7) == kStyleOk ? kAnswerOk : kAnswerCancel;
    }

    QString ShowInputBox(const QString& prompt, const QString& title, const QString& defaultText) override {
        bool ok = false;
        const QString text = QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal,
                                                   defaultText, &ok);
        // On Cancel, getText reports ok as false, and the text is dropped, so Cancel and an empty
        // entry look the same to the caller.
        return ok ? text : QString();
    }

    std::optional<QString> ShowFileDialog(const FileDialogRequest& request) override {
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setNameFilter(QtFilter(request.filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (request.mode == FileDialogRequest::Mode::Save) {
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // A save dialog must accept a name that does not exist yet.
            dialog.setFileMode(QFileDialog::AnyFile);
        } else {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            // The open dialog accepts a typed name that does not exist.
            dialog.setFileMode(QFileDialog::AnyFile);
        }
        // Empty fields leave the dialog's own starting folder and no preselected name.
        if (!request.initDir.isEmpty()) dialog.setDirectory(request.initDir);
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
        // Cancel, or an accept with nothing selected, gives no path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        // Only the first selected file counts, and its separators are turned into the platform's
        // native form.
        return QDir::toNativeSeparators(dialog.selectedFiles().front());
    }

    bool ShowPrintDialog(QPrinter& printer) override {
        // The dialog works directly on the caller's printer object.
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    }
};

}  // namespace

std::unique_ptr<Dialogs> MakeQtDialogs() { return std::make_unique<QtDialogs>(); }

void InstallChineseTranslation(QCoreApplication& app) {
    // The translator is parented to the application, so it lives as long as the application does;
    // a failed load deletes it at once, because it is never installed. When the catalogue is
    // missing, the boxes keep their English captions.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

}  // namespace kiwaro
