// The writing pad: strokes by the pen's button values, clearing, and saving as a bitmap.
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <functional>

#include "shell/windows.h"
#include "tests/lesson/lesson_fixture.h"
#include "tests/support/temp_app_folder.h"

namespace kiwaro::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts with pack 1 installed and window 1 opened. grid_ holds the pad's image taken
// right after opening, before any input, so "equals grid_" means nothing has been drawn since.
class PadTest : public LessonTest {
protected:
    // The base SetUp runs first, and the pack is installed before Open(1), so the window opens
    // with the pack already in place.
    void SetUp() override {
        LessonTest::SetUp();
        InstallPacks({1});
        // w_ points at the window that Open returns. A test that reopens the window must assign it
        // again.
        w_ = &Open(1);
        grid_ = w_->pad().Image();
    }
    // button is the one pressed and released, and held is the button state sent with each move.
    // Keeping the two apart lets the cases below send a left press while the right button is also
    // reported as down.
    void Drag(Qt::MouseButton button, Qt::MouseButtons held, const std::vector<QPoint>& points) {
        LessonTest::Drag(w_->pad(), button, held, points);
    }
    // An L shape that runs right from (60,30) to (90,30), then down to (90,60). The pixel checks
    // below sample both legs and the outer corner at (91,28).
    void DrawStroke() { Drag(Qt::LeftButton, Qt::LeftButton, {{60, 30}, {90, 30}, {90, 60}}); }
    // A gray value under 80 counts as ink, so the white background never passes, while the black
    // pen (gray 0) always does.
    static bool Dark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 80; }
    // Returned by value. Take it after the input whose effect is being checked, and keep it in a
    // local when several pixels are read.
    QImage Pad() { return w_->pad().Image(); }

    lesson::LessonWindow* w_ = nullptr;
    QImage grid_;
};

TEST_F(PadTest, StartsAsTheBareGridOnWhite) {
    // The pad's image and the widget have the same 200×200 size, so widget coordinates are image
    // pixels.
    EXPECT_EQ(grid_.size(), QSize(200, 200));
    EXPECT_EQ(w_->pad().size(), QSize(200, 200));
    // (20,60) lies off every grid line and shows the white paper.
    EXPECT_EQ(QColor(grid_.pixel(20, 60)), QColor(Qt::white));
    int green = 0;
    for (int x = 0; x < 200; ++x) {
        const QColor c(grid_.pixel(x, 100));
        // A pixel counts as green only when its green channel is more than 40 above both red and
        // blue. Row 100 is the centre line, and asking for more than 20 such pixels allows for the
        // gaps of a dashed line.
        if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) ++green;
    }
    EXPECT_GT(green, 20);  // the dashed centre line
}

TEST_F(PadTest, LeftDragDrawsAFivePixelBlackLineWithRoundEnds) {
    DrawStroke();
    const QImage pad = Pad();
    // The horizontal leg is centred on y=30, and rows 28 to 31 must all be inked.
    for (int y = 28; y <= 31; ++y) EXPECT_TRUE(Dark(pad, 75, y)) << y;
    // Four pixels below and five above the centre, the pad still equals the grid, which bounds the
    // line's width from above.
    EXPECT_EQ(pad.pixel(75, 34), grid_.pixel(75, 34));
    EXPECT_EQ(pad.pixel(75, 25), grid_.pixel(75, 25));
    // The vertical leg is centred on x=90, and columns 88 to 91 must be inked halfway down it, at
    // y=45.
    for (int x = 88; x <= 91; ++x) EXPECT_TRUE(Dark(pad, x, 45)) << x;
    // Round ends close the corner outside both segments.
    EXPECT_TRUE(Dark(pad, 91, 28));
    // On the stroke's centre row the ink is pure black, with gray exactly 0, not an anti-aliased
    // grey.
    EXPECT_EQ(qGray(pad.pixel(75, 29)), 0);
}

TEST_F(PadTest, StrokesThatDrawNothing) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        std::vector<QPoint> points;
    };
    // None of these cases draws. The pad is therefore never cleared between them, and one case
    // that did draw would also fail every case after it.
    const Case cases[] = {
        {"a click without moving", Qt::LeftButton, Qt::LeftButton, {{50, 150}}},
        {"right button", Qt::RightButton, Qt::RightButton, {{40, 150}, {80, 150}, {80, 180}}},
        {"middle button", Qt::MiddleButton, Qt::MiddleButton, {{40, 150}, {80, 150}}},
        {"left and right together", Qt::LeftButton, Qt::LeftButton | Qt::RightButton, {{40, 150}, {80, 150}}},
        {"no button", Qt::NoButton, Qt::NoButton, {{40, 150}, {80, 150}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag(c.button, c.held, c.points);
        // Comparing the whole image catches a stray dot anywhere, not only along the path.
        EXPECT_EQ(Pad(), grid_);
    }
}

TEST_F(PadTest, AMoveWithBothButtonsLeavesThePenWhereItWas) {
    // A single point gives a press at (20,170) with no drawn movement.
    Drag(Qt::LeftButton, Qt::LeftButton, {{20, 170}});
    // Send delivers a raw move event with the given held buttons. This move to (150,20) has left
    // and right both down.
    Send(w_->pad(), QEvent::MouseMove, {150, 20}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    // A move with left alone down continues the stroke.
    Send(w_->pad(), QEvent::MouseMove, {40, 170}, Qt::NoButton, Qt::LeftButton);
    const QImage pad = Pad();
    EXPECT_TRUE(Dark(pad, 30, 170));   // from the pressed point, not from the ignored move
    // (95,95) is the midpoint of (150,20) and (40,170). It would be inked if the ignored move had
    // become the pen's position.
    EXPECT_FALSE(Dark(pad, 95, 95));
}

TEST_F(PadTest, TheStrokeGoesOnOutsideThePadAndBack) {
    QWidget& pad = w_->pad();
    // The stroke starts at (150,150), leaves the 200-pixel pad at (250,150), and comes back to
    // (150,180).
    QTest::mousePress(&pad, Qt::LeftButton, {}, {150, 150});
    QTest::mouseMove(&pad, {250, 150});
    QTest::mouseMove(&pad, {150, 180});
    QTest::mouseRelease(&pad, Qt::LeftButton, {}, {150, 180});
    const QImage image = Pad();
    // The return segment from (250,150) to (150,180) crosses x=190 at t=0.6, where y = 150 + 0.6 ×
    // 30 = 168.
    EXPECT_TRUE(Dark(image, 190, 168));  // the way back in from the outside point
    // The outward segment runs along y=150, and x=198 is just inside the right edge.
    EXPECT_TRUE(Dark(image, 198, 150));  // the way out, up to the edge
}

TEST_F(PadTest, ClearingAndEverySelectionWipeTheStrokesButNotTheGrid) {
    // Each entry is a name for the trace and an action that must bring the pad back to the bare
    // grid.
    const std::vector<std::pair<const char*, std::function<void()>>> wipes{
        {"清 除", [&] { QTest::mouseClick(w_->findChild<QPushButton*>("clearButton"), Qt::LeftButton); }},
        {"next", [&] { w_->Next(); }},
        {"previous", [&] { w_->Previous(); }},
        {"a click in the list", [&] { w_->characters().SetListIndex(7); }},
        {"look-up", [&] {
             // The answer to the look-up prompt is queued before LookUp asks for it.
             dialogs().QueueInput(QStringLiteral("木"));
             w_->LookUp();
         }},
    };
    for (const auto& [name, wipe] : wipes) {
        SCOPED_TRACE(name);
        DrawStroke();
        // Without this assertion, a stroke that failed to draw would make the equality after the
        // wipe pass for nothing.
        ASSERT_NE(Pad(), grid_);
        wipe();
        EXPECT_EQ(Pad(), grid_);
    }
    // None of the five actions, the look-up included, may show an error box.
    EXPECT_EQ(ErrorBoxes(), 0);
}

TEST_F(PadTest, ReopeningShowsAnEmptyPad) {
    DrawStroke();
    // The window is unloaded by its name. Open then gives the window that w_ must point at from
    // here on.
    shell::UnloadWindow(w_->Name());
    w_ = &Open(1);
    EXPECT_EQ(Pad(), grid_);
}

class PadSaveTest : public PadTest {
protected:
    // The file is read as BMP whatever its extension, then converted to RGB32 so that comparing it
    // with the pad does not depend on the pixel format stored.
    QImage Saved(const fs::path& file) {
        QImage image(QString::fromStdString(file.string()), "BMP");
        return image.convertToFormat(QImage::Format_RGB32);
    }
    // The dialog log mixes message and file boxes, and only the file dialogs are kept here.
    std::vector<ShownBox> FileBoxes() {
        std::vector<ShownBox> boxes;
        for (const ShownBox& box : dialogs().shown()) {
            if (box.kind == ShownBox::Kind::File) boxes.push_back(box);
        }
        return boxes;
    }
};

TEST_F(PadSaveTest, SavesThePadAsA200By200BitmapAddingBmpToABareName) {
    const struct {
        const char* name;
        const char* saved;
        bool drawn;
    } cases[] = {{"untouched.bmp", "untouched.bmp", false},
                 {"no_extension", "no_extension.bmp", true},
                 {"other.png", "other.png", true},
                 {"a.folder/画", "a.folder/画.bmp", true}};
    // A dot in a folder name must not count as an extension, so "a.folder/画" still gets ".bmp"
    // added.
    fs::create_directory(app() / "a.folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first means each case's file holds only that case's stroke, or the bare grid
        // when drawn is false.
        w_->ClearPad();
        if (c.drawn) DrawStroke();
        // The dialog's answer must be queued before the save button asks for it.
        dialogs().QueueFile(QString::fromStdString((app() / c.name).string()));
        // The expected name goes through a u8string so that the Chinese characters become the
        // right path, whatever the narrow locale.
        const fs::path file = app() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.saved)));
        QTest::mouseClick(w_->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // When ".bmp" was added, nothing may also be written under the name as typed.
        EXPECT_FALSE(std::string(c.name) != c.saved && fs::exists(app() / c.name)) << "saved under the bare name";
        ASSERT_TRUE(fs::exists(file));
        // "BM" is the BMP signature. The file is checked even for "other.png", which keeps the
        // name chosen but is still written as a bitmap.
        EXPECT_EQ(ReadBytes(file).substr(0, 2), "BM");
        const QImage saved = Saved(file);
        EXPECT_EQ(saved.size(), QSize(200, 200));
        EXPECT_EQ(saved, Pad().convertToFormat(QImage::Format_RGB32));
        if (!c.drawn) {
            // An untouched pad saves exactly as the bare grid.
            EXPECT_EQ(saved, grid_.convertToFormat(QImage::Format_RGB32));
        }
    }
    // Only the save dialogs showed: no message after a save.
    const auto boxes = FileBoxes();
    // Every box shown was a save dialog, so no message followed any of the four saves.
    ASSERT_EQ(boxes.size(), dialogs().shown().size());
    EXPECT_EQ(boxes[0].request.mode, FileDialogRequest::Mode::Save);
    EXPECT_EQ(boxes[0].request.filter, QStringLiteral("bmp文件|*.bmp|所有文件|*.*"));
    // The first dialog offers no name. Each later one offers the full path last saved, with ".bmp"
    // added where the user typed a bare name (box 2).
    EXPECT_EQ(boxes[0].request.fileName, QString());
    EXPECT_EQ(boxes[1].request.fileName, QString::fromStdString((app() / "untouched.bmp").string()));
    EXPECT_EQ(boxes[2].request.fileName, QString::fromStdString((app() / "no_extension.bmp").string()));
}

// The dialog starts among the user's pictures, or at home without such a folder; never in the
// working folder, which the desktop entry sets to the program's own.
TEST_F(PadSaveTest, TheSaveDialogStartsInThePicturesFolder) {
    const fs::path home = app() / "home";
    fs::create_directories(home / "config");
    // HOME and XDG_CONFIG_HOME both point into the app folder, so the pictures folder is found
    // under a home this test controls.
    ScopedEnv homeEnv("HOME", home.string());
    ScopedEnv configEnv("XDG_CONFIG_HOME", (home / "config").string());
    const QString shownHome = QString::fromStdString(home.string());
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString initDir;
    };
    // The cases run in order and build on each other. The third still has "Pictures" from the
    // second, so its expected folder shows that user-dirs.dirs takes precedence over the usual
    // name.
    const Case cases[] = {
        {"no pictures folder", [] {}, shownHome},
        {"the usual pictures folder", [&] { fs::create_directory(home / "Pictures"); }, shownHome + "/Pictures"},
        {"a pictures folder of the user's language",
         [&] {
             fs::create_directory(home / "图片");
             // A line in the XDG user-dirs format, naming the pictures folder relative to $HOME.
             WriteBytes(home / "config" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/图片\"\n");
         },
         shownHome + QStringLiteral("/图片")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case, so FileBoxes sees only this case's dialog.
        dialogs().ClearLog();
        c.prepare();
        w_->SavePad();  // cancelled
        const auto boxes = FileBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].request.initDir, c.initDir);
    }
}

TEST_F(PadSaveTest, CancelWritesNothingAlsoAfterAnEarlierSave) {
    // Counts the entries in the app folder, so any file written or left behind changes the number.
    const auto files = [&] { return std::distance(fs::directory_iterator(app().path()), fs::directory_iterator()); };
    const auto filesBefore = files();
    w_->SavePad();  // cancelled at once: nothing chosen yet
    EXPECT_EQ(files(), filesBefore);
    const fs::path file = app() / "first.bmp";
    dialogs().QueueFile(QString::fromStdString(file.string()));
    w_->SavePad();
    // The first save's bytes, kept to prove that the cancelled save below leaves them alone.
    const std::string before = ReadBytes(file);
    DrawStroke();
    // nullopt stands for a cancelled dialog.
    dialogs().QueueFile(std::nullopt);
    w_->SavePad();
    EXPECT_EQ(ReadBytes(file), before);
    // After the three dialogs, only first.bmp has been added.
    EXPECT_EQ(files(), filesBefore + 1);
    EXPECT_EQ(FileBoxes().size(), 3u);
    EXPECT_EQ(dialogs().shown().size(), 3u);
    // The dialog keeps the last name chosen, even through a cancel.
    EXPECT_EQ(w_->fileDialog().FileName, QString::fromStdString(file.string()));
}

// A name another drawing has is replaced only when the child says "是"; "否" keeps that drawing
// and the pad. A bare name asks about the ".bmp" name written; a new name asks nothing.
TEST_F(PadSaveTest, ReplacingAnExistingDrawingAsksFirst) {
    // A u8string again, so that 画.bmp maps to the right file name.
    const fs::path file = app() / fs::path(std::u8string(u8"画.bmp"));
    const struct {
        const char* name;
        const char* chosen;
        bool exists;
        int answer;
    } cases[] = {
        {"yes replaces", "画.bmp", true, kAnswerYes},
        {"no keeps the drawing", "画.bmp", true, kAnswerNo},
        {"a bare name asks about its bitmap", "画", true, kAnswerNo},
        {"a bare name, yes", "画", true, kAnswerYes},
        {"a new name asks nothing", "画", false, kAnswerNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from scratch. fs::remove on a file that does not exist only returns
        // false.
        fs::remove(file);
        if (c.exists) WriteBytes(file, "the first drawing");
        w_->ClearPad();
        DrawStroke();
        const QImage drawn = Pad();
        dialogs().ClearLog();
        // The name is what the user chooses, either bare or with ".bmp". The file checked is
        // always 画.bmp.
        dialogs().QueueFile(QString::fromStdString((app() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(c.chosen)))).string()));
        // An answer is queued in every case. In the last case nothing is asked, so the queued
        // answer stays unused.
        dialogs().QueueAnswer(c.answer);
        w_->SavePad();
        std::vector<ShownBox> questions;
        for (const ShownBox& box : dialogs().shown()) {
            if (box.kind == ShownBox::Kind::Message) questions.push_back(box);
        }
        // The question appears exactly when 画.bmp already exists, including when the name chosen
        // is bare.
        ASSERT_EQ(questions.size(), c.exists ? 1u : 0u);
        if (c.exists) {
            EXPECT_EQ(questions[0].text, QStringLiteral("文件已存在，要替换吗？"));
            EXPECT_EQ(questions[0].style, kStyleYesNo | kIconQuestion);
        }
        if (c.exists && c.answer == kAnswerNo) {
            EXPECT_EQ(ReadBytes(file), "the first drawing");
        } else {
            // For "是", and for a new name, the file now holds the pad.
            EXPECT_EQ(Saved(file), drawn.convertToFormat(QImage::Format_RGB32));
        }
        // The pad itself is the same whatever was answered.
        EXPECT_EQ(Pad(), drawn);
        EXPECT_EQ(ErrorBoxes(), 0);
    }
}

TEST_F(PadSaveTest, AFailedSaveShowsTheErrorBoxAndKeepsThePad) {
    DrawStroke();
    const QImage drawn = Pad();
    // The folder does not exist, so writing the file has to fail.
    dialogs().QueueFile(QString::fromStdString((app() / "no such folder" / "pad.bmp").string()));
    w_->SavePad();
    EXPECT_EQ(ErrorBoxes(), 1);
    // A failed save shows exactly one error box and leaves the drawing on the pad.
    EXPECT_EQ(Pad(), drawn);
}

}  // namespace
}  // namespace kiwaro::testing
