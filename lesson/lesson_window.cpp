#include "lesson/lesson_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <optional>
#include <system_error>

#include "catalogue/lists.h"
#include "child/child.h"
#include "content/art/art.h"
#include "platform/dialogs/dialogs.h"
#include "platform/failure/failure.h"
#include "platform/fileattr/fileattr.h"
#include "platform/text/textfile.h"
#include "shell/frame.h"
#include "shell/windows.h"
#include "sound/voice.h"

namespace kiwaro::lesson {
namespace {

namespace fs = std::filesystem;
using shell::Twips;

const QString kMusicOn = QStringLiteral("关闭背景音乐");
const QString kMusicOff = QStringLiteral("打开背景音乐");

QString Shown(const fs::path& path) { return QString::fromStdString(path.string()); }
fs::path PathOf(const QString& text) { return fs::path(text.toStdString()); }

QFont Kaiti(double points) { return shell::ProgramFont(QStringLiteral("楷体_GB2312"), points, true); }

void SetTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// A transparent label that grows with its caption; an invalid colour keeps the system's text colour.
shell::Label* MakeLabel(QWidget& panel, const char* name, const Twips& place, const QString& caption,
                        std::optional<QFont> font = std::nullopt, const QColor& colour = QColor()) {
    auto* label = new shell::Label(&panel);
    label->setObjectName(QString::fromLatin1(name));
    shell::Place(*label, place);
    if (font) label->setFont(*font);
    if (colour.isValid()) SetTextColour(*label, colour);
    label->SetCaption(caption);
    return label;
}

shell::Button* MakeButton(QWidget& panel, const char* name, const QString& caption, const Twips& place) {
    auto* button = new shell::Button(&panel, caption);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(shell::HandCursor());
    shell::Place(*button, place);
    return button;
}

// The first character of a typed answer; a character beyond the basic plane takes two units.
QString FirstCharacter(const QString& answer) {
    const int units = answer.size() >= 2 && answer.at(0).isHighSurrogate() && answer.at(1).isLowSurrogate() ? 2 : 1;
    return answer.left(units);
}

// The user's pictures folder, or the home folder when there is none.
QString DrawingsFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// A pack writes beside itself: one registered from another folder (another copy of the program)
// writes where this window never looks, and the parent needs to know which file that is.
QString MissingMovie(const fs::path& movie, const QString& id, const fs::path& pack) {
    const fs::path written = pack.parent_path() / movie.filename();
    std::error_code error;
    if (pack.empty() || fs::equivalent(pack.parent_path(), movie.parent_path(), error)) {
        return QStringLiteral("文件 %1 不存在：没有影片 %2").arg(Shown(movie), id);
    }
    return QStringLiteral("文件 %1 不存在：登记的影片包是另一个文件夹里的 %2，它把影片 %3 写到了 %4")
        .arg(Shown(movie), Shown(pack), id, Shown(written));
}

}  // namespace

LessonWindow::LessonWindow(const Grade& grade)
    : shell::Window(grade.WindowCaption(), QImage(QString::fromLatin1(art::kLessonBackground))), grade_(grade) {
    QWidget& pic = Pic();

    // The movie lies lowest: the panel cuts its left part, and what overlaps it stays on top.
    SWF_ = new flashplayer::FlashPlayer(&pic);
    SWF_->setObjectName(QStringLiteral("SWF"));
    shell::Place(*SWF_, {-840, 420, 9000, 7200});

    const QColor red(255, 0, 0);
    Label2_ = MakeLabel(pic, "Label2", {120, 120, 690, 315}, QStringLiteral("欢迎"), Kaiti(15.75));
    Label3_ = MakeLabel(pic, "Label3", {1560, 120, 180, 315}, QString(), Kaiti(15.75), QColor(0, 0, 255));
    Label3_->setAlignment(Qt::AlignCenter);
    Label1_ = MakeLabel(pic, "Label1", {2520, 120, 6555, 315}, grade.HeaderLabel(), Kaiti(15.75));
    Label6_ = MakeLabel(pic, "Label6", {8040, 840, 960, 285}, QStringLiteral("目  录"), Kaiti(14.25), red);

    List3_ = new shell::ListBox(&pic);
    List3_->setObjectName(QStringLiteral("List3"));
    List3_->setCursor(shell::HandCursor());
    shell::Place(*List3_, {8160, 1320, 735, 4560});
    List3_->onClick = [this] { ShowSelectedMovie(); };
    List1_ = new shell::ListBox(&pic);
    List1_->setObjectName(QStringLiteral("List1"));
    List1_->hide();

    Picture2_ = new QLabel(&pic);
    Picture2_->setObjectName(QStringLiteral("Picture2"));
    Picture2_->setPixmap(QPixmap(QString::fromLatin1(art::kLessonSidePicture)));
    shell::Place(*Picture2_, {9000, 0, 3000, 6000});
    ad_ = std::make_unique<shell::AdPanel>(*Picture2_);

    Label5_ = MakeLabel(pic, "Label5", {8040, 6000, 945, 285}, QStringLiteral("练一练"), Kaiti(14.25), red);

    MainPic_ = new shell::PictureBox(&pic);
    MainPic_->setObjectName(QStringLiteral("MainPic"));
    MainPic_->SetBackColor(Qt::white);
    MainPic_->SetPicture(QImage(QString::fromLatin1(art::kWritingGrid)));
    MainPic_->SetPositionTwips(9000, 6000);
    MainPic_->setCursor(Qt::CrossCursor);
    MainPic_->onMouseDown = [this](int button, double x, double y) { PenDown(button, x, y); };
    MainPic_->onMouseMove = [this](int buttons, double x, double y) { PenMove(buttons, x, y); };

    Command4_ = MakeButton(pic, "Command4", QStringLiteral("清 除"), {8160, 6600, 735, 375});
    Command4_->onClick = [this] { ClearPad(); };
    Command6_ = MakeButton(pic, "Command6", QStringLiteral("保 存"), {8160, 7080, 735, 375});
    Command6_->onClick = [this] { SavePad(); };

    // The focus box lies beneath the photo: it only takes the focus away from a hover button.
    Text1_ = new shell::FocusBox(&pic);
    Text1_->setObjectName(QStringLiteral("Text1"));
    shell::Place(*Text1_, {6720, 7080, 615, 270});

    Picture1_ = new shell::PictureBox(&pic);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->SetAutoSize(false);
    // A photo of any size shows whole: scaled to fit the box, proportions kept, centred.
    Picture1_->SetFit(true);
    Picture1_->setToolTip(QStringLiteral("大头贴"));
    Picture1_->SetBorder(true);
    shell::Place(*Picture1_, {6330, 6600, 1500, 1200});
    Picture1_->SetPicture(QImage(QString::fromLatin1(art::kPlaceholderPhoto)));

    SWF2_ = new flashplayer::FlashPlayer(&pic);
    SWF2_->setObjectName(QStringLiteral("SWF2"));
    shell::Place(*SWF2_, {60, 5880, 2400, 2400});

    struct Hover {
        shell::Button*& button;
        const char* name;
        const char* caption;
        Twips place;
        int voice;
    };
    const Hover hovers[] = {
        {Command2_, "Command2", "上一字", {720, 8400, 1050, 375}, 101},
        {Command3_, "Command3", "下一字", {3120, 8400, 1050, 375}, 102},
        {Command1_, "Command1", "查  询", {5520, 8400, 1050, 375}, 103},
        {Command5_, "Command5", "返 回", {7800, 8400, 1050, 375}, 104},
    };
    for (const Hover& h : hovers) {
        h.button = MakeButton(pic, h.name, QString::fromUtf8(h.caption), h.place);
        shell::Button* button = h.button;
        const int voice = h.voice;
        button->onGotFocus = [voice] { sound::PlayVoice(voice, "SZ"); };
        button->onMouseMove = [this, button](int, double x, double y) { shell::HoverMove(*button, *Text1_, nullptr, x, y); };
    }
    Command2_->onClick = [this] { Previous(); };
    Command3_->onClick = [this] { Next(); };
    Command1_->onClick = [this] { LookUp(); };
    Command5_->onClick = [this] { Return(); };

    Image7_ = MakeLabel(pic, "Image7", {0, 8520, 480, 480}, QString());
    Image7_->setPixmap(QPixmap(QString::fromLatin1(art::kMusicIcon)));
    Image7_->setCursor(shell::HandCursor());
    Image7_->onClick = [this] { ToggleMusic(); };
    Label4_ = MakeLabel(pic, "Label4", {600, 8820, 1080, 180}, kMusicOff, std::nullopt, red);

    Timer1_.onTimer = [this] { PollMusic(); };

    // The panel first: the window opens with no button holding the focus, so nothing speaks.
    SetFocusOrder({&pic, List3_, Command2_, Command3_, Command1_, Command5_, Command4_, Command6_, Text1_});
}

LessonWindow::~LessonWindow() = default;

fs::path LessonWindow::AppFile(const char* name) const { return child::ApplicationFolder() / name; }

void LessonWindow::Load() {
    shell::Trap([this] {
        shell::CentrePanel(*this);
        shell::ApplySkin(*this);
        ReadLessonList(grade_, [this](const QString& character, const QString& id) {
            List3_->AddItem(character);
            List1_->AddItem(id);
        });
        ShowNameAndPhoto();
        // Raises ShowSelectedMovie, which reports its own failures; an empty list fails here.
        List3_->SetListIndex(0);
        music_.PrepareMusicFile(grade_.musicId);
        SWF2_->SetMovie(Shown(AppFile("fengche.swf")));
        FirstPlay_ = true;
        ad_->StartAdPanel(QString::fromLatin1(grade_.adPage));
    });
}

void LessonWindow::Unload() {
    music_.CloseMusic();
    // The grade's pack stayed loaded from one selection to the next; with the window it may go.
    Pack_.Release();
    com::FreeUnusedLibraries();
    // Grade 1 silences the voice of "返 回"; the others let it end over the menu.
    if (grade_.number == 1) sound::StopVoice();
}

void LessonWindow::ShowSelectedMovie() {
    shell::Trap([this] {
        // The folder names no movie: the one shown so far goes.
        SWF_->SetMovie(Shown(child::ApplicationFolder()));
        Pack_.Release();
        Pack_ = com::CreateObject(QString::fromLatin1(grade_.progId));
        const QString id = List1_->List(List3_->ListIndex());
        com::CallByName(Pack_, QString::fromLatin1(grade_.method), {com::TextArgument(id)});
        const fs::path movie = AppFile("temp.swf");
        try {
            SWF_->SetMovie(Shown(movie));
        } catch (const Failure&) {
            std::error_code ignored;
            fs::remove(movie, ignored);  // a refused movie's file goes like any other
            throw;
        }
        // A pack without this movie wrote no file: that is the failure the child sees.
        std::error_code error;
        if (!fs::remove(movie, error)) {
            if (error) {
                throw Failure(QStringLiteral("无法删除文件 %1：%2")
                                  .arg(Shown(movie), QString::fromStdString(text::SystemErrorText(error.value()))));
            }
            throw Failure(MissingMovie(movie, id, Pack_.ServerFile()));
        }
        Pack_.Release();
        ClearPad();
    });
}

void LessonWindow::Previous() {
    const int index = List3_->ListIndex();
    if (index < 0) return;  // nothing selected: nothing to go back from
    if (index != 0) {
        List3_->SetListIndex(index - 1);
    } else {
        CurrentDialogs().MessageBox(QStringLiteral("已经是第一页"), QStringLiteral("警告"), kIconExclamation);
    }
}

void LessonWindow::Next() {
    const int index = List3_->ListIndex();
    if (index == List3_->ListCount() - 1) {
        CurrentDialogs().MessageBox(QStringLiteral("已经是最后一页"), QStringLiteral("警告"), kIconExclamation);
    } else {
        List3_->SetListIndex(index + 1);
    }
}

void LessonWindow::LookUp() {
    shell::Trap([this] {
        const QString answer = CurrentDialogs().InputBox(QStringLiteral("请输入你要查询的汉字"), QStringLiteral("查询"), QString());
        if (answer.isEmpty()) return;
        const QString wanted = FirstCharacter(answer);
        // Every match is selected in turn: a character listed twice ends on its later entry.
        bool found = false;
        for (int i = 0; i < List3_->ListCount(); ++i) {
            if (List3_->List(i) == wanted) {
                List3_->SetListIndex(i);
                found = true;
            }
        }
        if (!found) {
            CurrentDialogs().MessageBox(QStringLiteral("没有找到你要查的字,可能不在这个单元,请到别的单元试试"),
                                        QStringLiteral("查询"), kStyleOk);
        }
    });
}

void LessonWindow::Return() {
    // Without a menu to go to the window stays, so the child is not left with nothing.
    shell::Trap([this] {
        shell::ShowWindow(QStringLiteral("Word"));
        shell::UnloadWindow(Name());
    });
}

void LessonWindow::PenDown(int button, double x, double y) {
    if (button != 1) return;
    LastX_ = static_cast<float>(x);
    LastY_ = static_cast<float>(y);
}

void LessonWindow::PenMove(int buttons, double x, double y) {
    if (buttons != 1) return;
    MainPic_->SetDrawWidth(5);
    MainPic_->Line(LastX_, LastY_, x, y, Qt::black);
    LastX_ = static_cast<float>(x);
    LastY_ = static_cast<float>(y);
    MainPic_->SetDrawWidth(1);
}

void LessonWindow::ClearPad() { MainPic_->Cls(); }

void LessonWindow::SavePad() {
    CommonDialog1_.Filter = QStringLiteral("bmp文件|*.bmp|所有文件|*.*");
    // Not the working folder, which is the program's own: a drawing kept there goes with it.
    CommonDialog1_.InitDir = DrawingsFolder();
    if (!CommonDialog1_.ShowSave() || CommonDialog1_.FileName.isEmpty()) return;
    // A bare name gets the extension that lets the family's programs open the drawing.
    if (QFileInfo(CommonDialog1_.FileName).suffix().isEmpty()) CommonDialog1_.FileName += QStringLiteral(".bmp");
    shell::Trap([this] { MainPic_->SavePicture(PathOf(CommonDialog1_.FileName)); });
}

void LessonWindow::ShowNameAndPhoto() {
    // ReadFirstField opens and closes the file itself, so no failure leaves one open.
    shell::Trap([this] {
        const fs::path nameFile = child::ApplicationFolder() / "config" / "name.ini";
        if (fileattr::IsOrdinaryFile(nameFile)) Label3_->SetCaption(text::ReadFirstField(nameFile));
        const fs::path photoFile = child::ApplicationFolder() / "config" / "photo.ini";
        if (!fileattr::IsOrdinaryFile(photoFile)) return;
        Picture1_->LoadPicture(PathOf(text::ReadFirstField(photoFile)));
    });
}

void LessonWindow::ToggleMusic() {
    if (Label4_->Caption() != kMusicOn) {
        if (FirstPlay_) {
            music_.RestartMusic();
            FirstPlay_ = false;
        } else {
            music_.ResumeMusic();
        }
        Timer1_.SetEnabled(true);
        Label4_->SetCaption(kMusicOn);
    } else {
        music_.PauseMusic();
        Timer1_.SetEnabled(false);
        Label4_->SetCaption(kMusicOff);
    }
}

void LessonWindow::PollMusic() {
    music_.QueryMusicMode();
    if (music_.ModeReplySaysStopped()) music_.RestartMusic();
}

}  // namespace kiwaro::lesson
