/*
 * Drives the real Qt dialogs from MakeQtDialogs and the recording fake, checking what each box
 * shows and what it answers. Each modal call blocks, so a test first schedules WhenOpen, which
 * finds the box once it is the active modal widget and reads or presses it. The locals it writes
 * are read after the call returns. Message boxes show Chinese buttons and plain text, file dialogs
 * list each filter pattern once, input boxes give empty text on cancel, and opening a box leaves
 * no widget holding the mouse grab.
 */
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "qt_app.h"
#include "shell/toolkit/controls.h"

namespace kiwaro {
namespace {

using testing::ShellTest;

// Waits for the modal box to open, lets `act` look at it and answer it.
template <typename Box>
void WhenOpen(std::function<void(Box&)> act) {
    // singleShot(0) defers the body until the event loop runs again, which happens inside the
    // modal box's own loop once the call under test opens it.
    QTimer::singleShot(0, [act] {
        Box* box = nullptr;
        testing::WaitFor([&] { return (box = qobject_cast<Box*>(QApplication::activeModalWidget())) != nullptr; });
        // If no modal box of this type appears, WaitFor gives up and the assert fails the test.
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

QStringList ButtonTexts(QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    // The texts are sorted so the comparison with a case's list does not depend on the order in
    // which Qt lays out the buttons.
    texts.sort();
    return texts;
}

QAbstractButton* ButtonWithText(QMessageBox& box, const QString& prefix) {
    for (QAbstractButton* b : box.buttons()) {
        // Matching by prefix lets a caption such as 是 be found even with an accelerator after it.
        if (b->text().startsWith(prefix)) return b;
    }
    return nullptr;
}

TEST_F(ShellTest, QtMessageBoxesShowTheStyleAndAnswerInChinese) {
    struct Case {
        int style;
        QMessageBox::Icon icon;
        QStringList buttons;  // sorted
        QString press;
        int answer;
    };
    const QString ok = QStringLiteral("确定"), yes = QStringLiteral("是"), no = QStringLiteral("否");
    // The table pairs each style the program passes with the icon, buttons and answer expected for
    // it. Style 36 appears twice so that each of its two buttons is pressed once.
    const std::vector<Case> cases = {
        {0, QMessageBox::NoIcon, {ok}, ok, kAnswerOk},
        {16, QMessageBox::Critical, {ok}, ok, kAnswerOk},
        {36, QMessageBox::Question, {no, yes}, yes, kAnswerYes},
        {36, QMessageBox::Question, {no, yes}, no, kAnswerNo},
        {48, QMessageBox::Warning, {ok}, ok, kAnswerOk},
        {64, QMessageBox::Information, {ok}, ok, kAnswerOk},
    };
    auto qt = MakeQtDialogs();
    for (const Case& c : cases) {
        QMessageBox::Icon icon{};
        QStringList buttons;
        QString text, title;
        WhenOpen<QMessageBox>([&](QMessageBox& box) {
            icon = box.icon();
            buttons = ButtonTexts(box);
            text = box.text();
            title = box.windowTitle();
            QAbstractButton* b = ButtonWithText(box, c.press);
            ASSERT_NE(b, nullptr) << c.press.toStdString();
            QTest::mouseClick(b, Qt::LeftButton);
        });
        // MessageBox blocks until the click made from WhenOpen closes the box, then returns the
        // answer.
        const int answer = qt->MessageBox(QStringLiteral("确定要保存吗？"), QStringLiteral("确认保存"), c.style);
        EXPECT_EQ(answer, c.answer) << "style " << c.style;
        EXPECT_EQ(icon, c.icon) << "style " << c.style;
        // Qt's Chinese captions carry an accelerator, such as "是(&Y)".
        QStringList bare;
        for (const QString& t : buttons) bare << t.section(QLatin1Char('('), 0, 0);
        EXPECT_EQ(bare, c.buttons) << "style " << c.style;
        EXPECT_EQ(text, QStringLiteral("确定要保存吗？"));
        EXPECT_EQ(title, QStringLiteral("确认保存"));
    }
}

// A description quoting a file's name or content shows it as it is: no markup, no picture loaded.
TEST_F(ShellTest, QtMessageBoxShowsMarkupAsPlainText) {
    auto qt = MakeQtDialogs();
    // The text holds markup, a picture reference and Windows line breaks.
    const QString text = QStringLiteral("系统发现错误\r\n\r\n图片文件 <img src=\"/a/picture.jpg\"><b>粗</b> 已损坏");
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
        format = box.textFormat();
        shown = box.text();
        box.accept();
    });
    qt->MessageBox(text, QStringLiteral("系统警告"), kIconCritical);
    EXPECT_EQ(format, Qt::PlainText);
    // As plain text the markup stays as characters, and only each \r\n becomes \n.
    EXPECT_EQ(shown, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// The filter's entries as the dialog lists them: each pattern shown once.
TEST_F(ShellTest, QtFileDialogListsEachPatternOnce) {
    auto qt = MakeQtDialogs();
    struct Case {
        QString filter;
        QStringList shown;
    };
    // When the description already ends with its pattern it is shown as it is, and the trailing
    // empty entry adds nothing. Otherwise the pattern is appended in brackets after a space.
    const Case cases[] = {
        {QStringLiteral("图片文件(*.jpg)|*.jpg|"), {QStringLiteral("图片文件(*.jpg)")}},
        {QStringLiteral("bmp文件|*.bmp|所有文件|*.*"), {QStringLiteral("bmp文件 (*.bmp)"), QStringLiteral("所有文件 (*.*)")}},
    };
    for (const Case& c : cases) {
        QStringList filters;
        WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
            filters = dialog.nameFilters();
            dialog.reject();
        });
        FileDialogRequest request;
        request.filter = c.filter;
        // The dialog is rejected, so FileDialog reports false.
        EXPECT_FALSE(qt->FileDialog(request));
        EXPECT_EQ(filters, c.shown) << c.filter.toStdString();
    }
}

TEST_F(ShellTest, QtInputBoxGivesTheTextOrEmptyOnCancel) {
    auto qt = MakeQtDialogs();
    struct Case { QString typed; bool accept; QString expected; };
    // Accepting gives the typed text. Cancelling gives empty text even when something was typed,
    // and accepting an empty field gives empty text.
    for (const Case& c : {Case{QStringLiteral("木头"), true, QStringLiteral("木头")},
                          Case{QStringLiteral("木"), false, QString()}, Case{QString(), true, QString()}}) {
        QString label, title;
        WhenOpen<QInputDialog>([&](QInputDialog& box) {
            label = box.labelText();
            title = box.windowTitle();
            auto* edit = box.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            // The third argument to InputBox is empty, and the field opens empty.
            EXPECT_TRUE(edit->text().isEmpty());
            testing::TypeText(edit, c.typed);
            if (c.accept) {
                box.accept();
            } else {
                box.reject();
            }
        });
        EXPECT_EQ(qt->InputBox(QStringLiteral("请输入你要查询的汉字"), QStringLiteral("查询"), QString()), c.expected);
        EXPECT_EQ(label, QStringLiteral("请输入你要查询的汉字"));
        EXPECT_EQ(title, QStringLiteral("查询"));
    }
}

// A button that holds the mouse grab, as a hover button does while the pointer is on it.
struct GrabbingButton {
    // The window is shown and exposed before SetCapture, so the grab is taken on a visible button.
    GrabbingButton() {
        window.resize(200, 100);
        button.setGeometry(10, 10, 80, 30);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        shell::SetCapture(button);
        EXPECT_EQ(QWidget::mouseGrabber(), &button);
    }
    QWidget window;
    // Declared after window, so window already exists when the button is made its child.
    shell::Button button{&window, QStringLiteral("上一字")};
};

TEST_F(ShellTest, EveryBoxTakesTheMouseGrabFromTheControlHoldingIt) {
    const std::vector<std::pair<const char*, std::function<void()>>> boxes = {
        {"message", [] { CurrentDialogs().MessageBox(QStringLiteral("已经是第一个字了"), QStringLiteral("警告"), 48); }},
        {"input", [] { CurrentDialogs().InputBox(QStringLiteral("请输入"), QStringLiteral("查询"), QString()); }},
        {"file", [] { CurrentDialogs().FileDialog({}); }},
    };
    for (const auto& [kind, show] : boxes) {
        SCOPED_TRACE(kind);
        GrabbingButton held;
        // Starting from the button means that a hook which never ran leaves the check failing.
        QWidget* grabberWhileShown = &held.button;
        // OnShow calls back as the fake shows a box, recording which widget holds the grab at that
        // moment.
        dialogs().OnShow([&](const ShownBox&) { grabberWhileShown = QWidget::mouseGrabber(); });
        show();
        EXPECT_EQ(grabberWhileShown, nullptr);
    }
}

TEST_F(ShellTest, QtMessageBoxOpenedDuringAGrabAnswersAClick) {
    GrabbingButton held;
    auto qt = MakeQtDialogs();
    QWidget* grabberWhileShown = &held.button;
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
        // Read while the real box is open. A click then reaches its 确定 button, and the call
        // answers kAnswerOk.
        grabberWhileShown = QWidget::mouseGrabber();
        QAbstractButton* ok = ButtonWithText(box, QStringLiteral("确定"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(qt->MessageBox(QStringLiteral("已经是第一个字了"), QStringLiteral("警告"), 48), kAnswerOk);
    EXPECT_EQ(grabberWhileShown, nullptr);
}

}  // namespace
}  // namespace kiwaro
