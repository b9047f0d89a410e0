// Lays Kiwaro's artwork out the way the windows show it, for people to look at:
//   kiwaro_art_contact_sheet SKIN.skn OUT_FOLDER
// writes menu.png and lesson.png (the pictures and skinned controls at their places on the
// panel), controls.png (each skinned control in its states) and frames.png (every frame of
// every animation, on the menu's background).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResource>
#include <QFile>
#include <cstdio>

#include "content/art/art.h"

namespace {

using namespace kiwaro::art;

// Divides by 15 twips per pixel and truncates. For example, (1080, 3000, 1050, 375) becomes (72,
// 200, 70, 25).
QRect Twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}


// The layouts show each animation as its first frame.
QImage FirstFrame(const Animation& animation) { return AnimationFrames(animation).front(); }

// A panel with a background picture and real, skinned controls on it, drawn to an image.
class Panel {
public:
    // The background is the window brush, and auto-fill makes render paint it beneath the
    // controls. The style sheet supplies the skin.
    Panel(const QImage& background, const QString& style) {
        panel_.setFixedSize(800, 600);
        panel_.setAutoFillBackground(true);
        QPalette palette;
        palette.setBrush(QPalette::Window, QPixmap::fromImage(background));
        panel_.setPalette(palette);
        panel_.setStyleSheet(style);
    }
    void Button(const QString& caption, QRect at) {
        // The button is parented to panel_, which owns it and deletes it with itself.
        auto* b = new QPushButton(caption, &panel_);
        b->setGeometry(at);
    }
    QWidget& widget() { return panel_; }
    QImage Draw(const std::vector<std::pair<QImage, QPoint>>& pictures) {
        // The panel is shown before rendering so that its widgets are polished with the style
        // sheet.
        panel_.show();
        QImage image(800, 600, QImage::Format_RGB32);
        panel_.render(&image);
        QPainter p(&image);
        // The pictures are painted after the controls, so they lie on top of them.
        for (const auto& [picture, at] : pictures) p.drawImage(at, picture);
        return image;
    }

private:
    QWidget panel_;
};

QImage Menu(const QString& style) {
    Panel panel(Picture(kMenuBackground), style);
    // One grade frame is reused beside all six lesson buttons.
    const QImage grade = FirstFrame(kGradeAnimation);
    std::vector<std::pair<QImage, QPoint>> pictures{{Picture(kTitleBanner), {64, 0}},
                                                    {Picture(kMenuSidePicture), {600, 0}},
                                                    {FirstFrame(kSettingsAnimation), {464, 64}},
                                                    {FirstFrame(kAboutAnimation), {480, 248}},
                                                    {FirstFrame(kExitAnimation), {464, 416}}};
    const char* names[] = {"一年级识字", "二年级识字", "三年级识字", "四年级识字", "五年级识字", "六年级识字"};
    for (int i = 0; i < 6; ++i) {
        // Buttons fill three rows per column. For example, i = 4 gives column 1, row 1, so the
        // button lands at Twips(4200, 5640), which is (280, 376), and its picture at (264, 264).
        const int col = i / 3, row = i % 3;
        const int top[] = {3000, 5640, 8160}, picTop[] = {1320, 3960, 6600};
        panel.Button(QString::fromUtf8(names[i]), Twips(1080 + col * 3120, top[row], 1050, 375));
        // Width and height are zero because only the top-left corner is used.
        pictures.push_back({grade, Twips(840 + col * 3120, picTop[row], 0, 0).topLeft()});
    }
    // The three right-hand buttons share the lesson buttons' row tops.
    panel.Button(QStringLiteral("设置软件"), Twips(7320, 3000, 1050, 375));
    panel.Button(QStringLiteral("关于软件"), Twips(7320, 5640, 1050, 375));
    panel.Button(QStringLiteral("退出软件"), Twips(7320, 8160, 1050, 375));
    return panel.Draw(pictures);
}

QImage Lesson(const QString& style) {
    Panel panel(Picture(kLessonBackground), style);
    auto* list = new QListWidget(&panel.widget());
    for (const char* c : {"的", "一", "是", "了", "我", "不", "人", "在", "他", "有", "这", "个", "上", "们", "来", "到"}) {
        list->addItem(QString::fromUtf8(c));
    }
    // Selecting a row shows the list's selected look.
    list->setCurrentRow(2);
    list->setGeometry(Twips(8160, 1320, 735, 4560));
    panel.Button(QStringLiteral("清 除"), Twips(8160, 6600, 735, 375));
    panel.Button(QStringLiteral("保 存"), Twips(8160, 7080, 735, 375));
    panel.Button(QStringLiteral("上一字"), Twips(720, 8400, 1050, 375));
    panel.Button(QStringLiteral("下一字"), Twips(3120, 8400, 1050, 375));
    panel.Button(QStringLiteral("查  询"), Twips(5520, 8400, 1050, 375));
    panel.Button(QStringLiteral("返 回"), Twips(7800, 8400, 1050, 375));
    return panel.Draw({{Picture(kLessonSidePicture), {600, 0}},
                       {Picture(kWritingGrid), {600, 400}},
                       {Picture(kPlaceholderPhoto), {422, 440}},
                       {Picture(kMusicIcon), {0, 568}}});
}

QImage Controls(const QString& style) {
    Panel panel(Picture(kMenuBackground), style);
    QWidget& w = panel.widget();
    auto* normal = new QPushButton(QStringLiteral("一年级识字"), &w);
    normal->setGeometry(20, 20, 70, 25);
    auto* focused = new QPushButton(QStringLiteral("设置软件"), &w);
    focused->setGeometry(110, 20, 70, 25);
    auto* pressed = new QPushButton(QStringLiteral("返回主界面"), &w);
    pressed->setGeometry(200, 20, 70, 25);
    // setDown shows the pressed look without a click.
    pressed->setDown(true);
    auto* off = new QPushButton(QStringLiteral("保  存"), &w);
    off->setGeometry(290, 20, 70, 25);
    // A disabled button shows the skin's disabled look.
    off->setEnabled(false);
    auto* heading = new QPushButton(QStringLiteral("请选择你要自定义的模块"), &w);
    heading->setGeometry(20, 60, 145, 20);
    auto* combo = new QComboBox(&w);
    combo->addItems({QStringLiteral("一年级识字"), QStringLiteral("二年级识字")});
    combo->setGeometry(180, 60, 113, 20);
    auto* name = new QLineEdit(QStringLiteral("小明"), &w);
    name->setGeometry(20, 100, 169, 25);
    auto* path = new QLineEdit(QStringLiteral("/home/xiaoming/photo.jpg"), &w);
    path->setGeometry(20, 135, 241, 25);
    auto* list = new QListWidget(&w);
    for (int i = 1; i <= 30; ++i) list->addItem(QStringLiteral("%1,字").arg(i));
    list->setCurrentRow(3);
    list->setGeometry(20, 170, 177, 200);
    // The first Draw shows the panel so it becomes a window that can be activated and focused. The
    // second Draw captures the focused look.
    panel.Draw({});
    // The hover buttons take the focus under the mouse; show that look on one of them.
    w.activateWindow();
    focused->setFocus();
    QApplication::processEvents();
    QImage image = panel.Draw({});
    // The 380 x 390 crop holds every control: the rightmost button ends at x = 360 and the list
    // ends at y = 370.
    return image.copy(0, 0, 380, 390);
}

QImage Frames() {
    const QImage background = Picture(kMenuBackground);
    const Animation animations[] = {kGradeAnimation, kSettingsAnimation, kAboutAnimation, kExitAnimation};
    // Each of the six columns is 140 pixels wide, enough for the widest frame of 128 pixels and
    // the longest strip of 6 frames. Each of the four rows holds one animation, and there is a
    // 10-pixel margin.
    QImage sheet(6 * 140 + 10, 4 * 140 + 10, QImage::Format_RGB32);
    QPainter p(&sheet);
    // The background is stretched over the whole sheet.
    p.drawImage(sheet.rect(), background);
    for (int row = 0; row < 4; ++row) {
        // The column count restarts for each animation, so every row starts at the left edge.
        int col = 0;
        for (const QImage& frame : AnimationFrames(animations[row])) p.drawImage(10 + col++ * 140, 10 + row * 140, frame);
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication is created, so the tool needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kiwaro_art_contact_sheet SKIN.skn OUT_FOLDER\n");
        return 2;
    }
    const QString skin = QString::fromLocal8Bit(argv[1]);
    QFile qss(QStringLiteral(":/skin/style.qss"));
    // The skin is registered under "/skin" before the QFile is opened. The || only reaches the
    // open when registration succeeded, and only then does ":/skin/style.qss" resolve.
    if (!QResource::registerResource(skin, QStringLiteral("/skin")) || !qss.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot load the skin %s\n", argv[1]);
        return 1;
    }
    const QString style = QString::fromUtf8(qss.readAll());
    const QDir out(QString::fromLocal8Bit(argv[2]));
    // The && stops at the first image that fails to save, and the remaining images are not
    // written. The exit codes are 2 for bad usage, 1 for a skin or write failure, and 0 otherwise.
    const bool ok = Menu(style).save(out.filePath(QStringLiteral("menu.png"))) &&
                    Lesson(style).save(out.filePath(QStringLiteral("lesson.png"))) &&
                    Controls(style).save(out.filePath(QStringLiteral("controls.png"))) &&
                    Frames().save(out.filePath(QStringLiteral("frames.png")));
    if (!ok) std::fprintf(stderr, "cannot write into %s\n", argv[2]);
    return ok ? 0 : 1;
}
