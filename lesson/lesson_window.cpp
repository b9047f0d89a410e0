#include "lesson/lesson_window.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QStandardPaths>
#include <optional>
#include <system_error>

#include "catalogue/lists.h"
#include "child/child.h"
#include "child/error_box.h"
#include "content/art/art.h"
#include "lesson/stroke_marks.h"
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
// "真棒", when every stroke of a character was written in order.
constexpr int kCheerVoice = 105;

QString Shown(const fs::path& path) { return QString::fromStdString(path.string()); }
fs::path PathOf(const QString& text) { return fs::path(text.toStdString()); }

QFont Kaiti(double points) { return shell::ProgramFont(QStringLiteral("楷体_GB2312"), points, true); }

void SetTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    widget.setPalette(palette);
}

// A transparent label that grows with its caption; an invalid colour keeps the system's text colour.
shell::Label* MakeLabel(QWidget& panel, const Twips& place, const QString& caption,
                        std::optional<QFont> font = std::nullopt, const QColor& colour = QColor()) {
    auto* label = new shell::Label(&panel);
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
    : shell::Window(grade.WindowCaption(), art::Picture(art::kLessonBackground)), grade_(grade) {
    QWidget& pic = Pic();

    // The movie lies lowest: the panel cuts its left part, and what overlaps it stays on top.
    movie_ = new flashplayer::FlashPlayer(&pic);
    shell::Place(*movie_, {-840, 420, 9000, 7200});

    const QColor red(255, 0, 0);
    welcomeLabel_ = MakeLabel(pic, {120, 120, 690, 315}, QStringLiteral("欢迎"), Kaiti(15.75));
    nameLabel_ = MakeLabel(pic, {1560, 120, 180, 315}, QString(), Kaiti(15.75), QColor(0, 0, 255));
    nameLabel_->setAlignment(Qt::AlignCenter);
    headerLabel_ = MakeLabel(pic, {2520, 120, 6555, 315}, grade.HeaderLabel(), Kaiti(15.75));
    headerLabel_->setObjectName(QStringLiteral("headerLabel"));
    contentsLabel_ = MakeLabel(pic, {8040, 840, 960, 285}, QStringLiteral("目  录"), Kaiti(14.25), red);

    characters_ = new shell::ListBox(&pic);
    characters_->setCursor(shell::HandCursor());
    shell::Place(*characters_, {8160, 1320, 735, 4560});
    characters_->onClick = [this] { ShowSelectedMovie(); };
    movieIds_ = new shell::ListBox(&pic);
    movieIds_->hide();

    sidePicture_ = new QLabel(&pic);
    sidePicture_->setPixmap(art::Pixmap(art::kLessonSidePicture));
    shell::Place(*sidePicture_, {9000, 0, 3000, 6000});
    ad_ = std::make_unique<shell::AdPanel>(*sidePicture_);

    practiceLabel_ = MakeLabel(pic, {8040, 6000, 945, 285}, QStringLiteral("练一练"), Kaiti(14.25), red);

    pad_ = new shell::PictureBox(&pic);
    pad_->SetBackColor(Qt::white);
    pad_->SetPicture(art::Picture(art::kWritingGrid));
    pad_->SetPositionTwips(9000, 6000);
    pad_->setCursor(Qt::CrossCursor);
    pad_->onMouseDown = [this](int button, double x, double y) { PenDown(button, x, y); };
    pad_->onMouseMove = [this](int buttons, double x, double y) { PenMove(buttons, x, y); };
    pad_->onMouseUp = [this](int button, double x, double y) { PenUp(button, x, y); };

    clearButton_ = MakeButton(pic, "clearButton", QStringLiteral("清 除"), {8160, 6600, 735, 375});
    clearButton_->onClick = [this] { ClearPad(); };
    saveButton_ = MakeButton(pic, "saveButton", QStringLiteral("保 存"), {8160, 7080, 735, 375});
    saveButton_->onClick = [this] { SavePad(); };

    // Under the pad's buttons, beside the pad: the only free place there that the movie does not
    // reach.
    stars_ = new RecordStars(&pic);
    shell::Place(*stars_, {8160, 7560, 735, 600});

    // The focus box lies beneath the photo: it only takes the focus away from a hover button.
    focusBox_ = new shell::FocusBox(&pic);
    focusBox_->setObjectName(QStringLiteral("focusBox"));
    shell::Place(*focusBox_, {6720, 7080, 615, 270});

    photo_ = new shell::PictureBox(&pic);
    photo_->SetAutoSize(false);
    // A photo of any size shows whole: scaled to fit the box, proportions kept, centred.
    photo_->SetFit(true);
    photo_->setToolTip(QStringLiteral("大头贴"));
    photo_->SetBorder(true);
    shell::Place(*photo_, {6330, 6600, 1500, 1200});
    photo_->SetPicture(art::Picture(art::kPlaceholderPhoto));

    pinwheel_ = new flashplayer::FlashPlayer(&pic);
    shell::Place(*pinwheel_, {60, 5880, 2400, 2400});

    struct Hover {
        shell::Button*& button;
        const char* name;
        const char* caption;
        Twips place;
        int voice;
    };
    const Hover hovers[] = {
        {previousButton_, "previousButton", "上一字", {720, 8400, 1050, 375}, 101},
        {nextButton_, "nextButton", "下一字", {3120, 8400, 1050, 375}, 102},
        {lookUpButton_, "lookUpButton", "查  询", {5520, 8400, 1050, 375}, 103},
        {returnButton_, "returnButton", "返 回", {7800, 8400, 1050, 375}, 104},
    };
    for (const Hover& h : hovers) {
        h.button = MakeButton(pic, h.name, QString::fromUtf8(h.caption), h.place);
        shell::Button* button = h.button;
        const int voice = h.voice;
        button->onGotFocus = [voice] { sound::PlayVoice(voice, "SZ"); };
        button->onMouseMove = [this, button](int, double x, double y) { shell::HoverMove(*button, *focusBox_, nullptr, x, y); };
    }
    previousButton_->onClick = [this] { Previous(); };
    nextButton_->onClick = [this] { Next(); };
    lookUpButton_->onClick = [this] { LookUp(); };
    returnButton_->onClick = [this] { Return(); };

    musicIcon_ = MakeLabel(pic, {0, 8520, 480, 480}, QString());
    musicIcon_->setPixmap(art::Pixmap(art::kMusicIcon));
    musicIcon_->setCursor(shell::HandCursor());
    musicIcon_->onClick = [this] { ToggleMusic(); };
    musicLabel_ = MakeLabel(pic, {600, 8820, 1080, 180}, kMusicOff, std::nullopt, red);

    musicPoll_.onTimer = [this] { PollMusic(); };

    // The panel first: the window opens with no button holding the focus, so nothing speaks.
    SetFocusOrder({&pic, characters_, previousButton_, nextButton_, lookUpButton_, returnButton_, clearButton_, saveButton_, focusBox_});
}

LessonWindow::~LessonWindow() = default;

fs::path LessonWindow::AppFile(const char* name) const { return child::ApplicationFolder() / name; }

void LessonWindow::Load() {
    // A record that cannot be kept says so and changes nothing else.
    OpenRecord();
    shell::Trap([this] {
        shell::CentrePanel(*this);
        shell::ApplySkin(*this);
        QStringList listed;
        ReadLessonList(grade_, [&](const QString& character, const QString& id) {
            characters_->AddItem(character);
            movieIds_->AddItem(id);
            listed << character;
        });
        histories_ = record_->Histories(listed);
        ShowRecordProblem();
        ShowNameAndPhoto();
        ReadStrokeSwitch();
        // Raises ShowSelectedMovie, which reports its own failures; an empty list fails here.
        characters_->SetListIndex(0);
        music_.PrepareMusicFile(grade_.musicId);
        pinwheel_->SetMovie(Shown(AppFile("fengche.swf")));
        firstPlay_ = true;
        ad_->StartAdPanel(QString::fromLatin1(grade_.adPage));
    });
}

void LessonWindow::Unload() {
    EndAttempt(record::Ending::WindowClosed);
    music_.CloseMusic();
    // The grade's pack stayed loaded from one selection to the next; with the window it may go.
    pack_.Release();
    com::FreeUnusedLibraries();
    // Grade 1 silences the voice of "返 回"; the others let it end over the menu.
    if (grade_.number == 1) sound::StopVoice();
}

void LessonWindow::ShowSelectedMovie() {
    EndAttempt(record::Ending::OtherSelection);
    ShowStars();
    shell::Trap([this] {
        // The folder names no movie: the one shown so far goes.
        movie_->SetMovie(Shown(child::ApplicationFolder()));
        pack_.Release();
        pack_ = com::CreateObject(QString::fromLatin1(grade_.progId));
        const QString id = movieIds_->List(characters_->ListIndex());
        com::CallByName(pack_, QString::fromLatin1(grade_.method), {com::TextArgument(id)});
        const fs::path movie = AppFile("temp.swf");
        try {
            movie_->SetMovie(Shown(movie));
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
            throw Failure(MissingMovie(movie, id, pack_.ServerFile()));
        }
        pack_.Release();
        ClearPad();
    });
}

void LessonWindow::Previous() {
    const int index = characters_->ListIndex();
    if (index < 0) return;  // nothing selected: nothing to go back from
    if (index != 0) {
        characters_->SetListIndex(index - 1);
    } else {
        CurrentDialogs().MessageBox(QStringLiteral("已经是第一页"), QStringLiteral("警告"), kIconExclamation);
    }
}

void LessonWindow::Next() {
    const int index = characters_->ListIndex();
    if (index == characters_->ListCount() - 1) {
        CurrentDialogs().MessageBox(QStringLiteral("已经是最后一页"), QStringLiteral("警告"), kIconExclamation);
    } else {
        characters_->SetListIndex(index + 1);
    }
}

void LessonWindow::LookUp() {
    shell::Trap([this] {
        const QString answer = CurrentDialogs().InputBox(QStringLiteral("请输入你要查询的汉字"), QStringLiteral("查询"), QString());
        if (answer.isEmpty()) return;
        const QString wanted = FirstCharacter(answer);
        // Every match is selected in turn: a character listed twice ends on its later entry.
        bool found = false;
        for (int i = 0; i < characters_->ListCount(); ++i) {
            if (characters_->List(i) == wanted) {
                characters_->SetListIndex(i);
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
    lastX_ = static_cast<float>(x);
    lastY_ = static_cast<float>(y);
    strokeOpen_ = !quiz_.Done();
    if (strokeOpen_ && !attempt_) strokeStarted_ = QDateTime::currentMSecsSinceEpoch();
    stroke_.clear();
    if (strokeOpen_) stroke_.push_back(BoxPoint(x, y));
}

void LessonWindow::PenMove(int buttons, double x, double y) {
    if (buttons != 1) return;
    pad_->SetDrawWidth(5);
    pad_->Line(lastX_, lastY_, x, y, Qt::black);
    lastX_ = static_cast<float>(x);
    lastY_ = static_cast<float>(y);
    pad_->SetDrawWidth(1);
    if (strokeOpen_) stroke_.push_back(BoxPoint(x, y));
}

void LessonWindow::PenUp(int button, double, double) {
    if (button != 1 || !strokeOpen_) return;
    strokeOpen_ = false;
    // A click without a move drew nothing, so there is nothing to check.
    if (stroke_.size() < 2) return;
    const strokes::StrokeQuiz::Outcome outcome = quiz_.Submit(stroke_);
    stroke_.clear();
    if (outcome == strokes::StrokeQuiz::Outcome::Over) return;
    pad_->SetOverlay(StrokeMarks(quiz_, PadPixels()));
    NoteStroke(outcome);
    if (outcome == strokes::StrokeQuiz::Outcome::Finished) sound::PlayVoice(kCheerVoice, "SZ");
}

void LessonWindow::OpenRecord() {
    record_ = std::make_unique<record::Record>();
    // A write that fails later is told once, through the same box.
    record_->SetProblemHandler([this] { ShowRecordProblem(); });
    ShowRecordProblem();
}

void LessonWindow::ShowRecordProblem() {
    const QString problem = record_->TakeProblem();
    if (!problem.isEmpty()) child::ShowErrorBox(problem);
}

void LessonWindow::NoteStroke(strokes::StrokeQuiz::Outcome outcome) {
    if (!attempt_) {
        const int index = characters_->ListIndex();
        record::Attempt a;
        a.character = characters_->List(index);
        a.grade = grade_.number;
        a.listId = movieIds_->List(index);
        a.started = strokeStarted_;
        a.strokes = static_cast<int>(quiz_.Character().size());
        a.misses.assign(std::size_t(a.strokes), 0);
        attempt_ = std::move(a);
    }
    if (outcome == strokes::StrokeQuiz::Outcome::Missed) {
        attempt_->misses[quiz_.Next()] = quiz_.Misses();
        // The hint shows from the second miss on a stroke.
        if (quiz_.Misses() == 2) ++attempt_->hints;
    } else if (outcome == strokes::StrokeQuiz::Outcome::Finished) {
        EndAttempt(record::Ending::Finished);
    }
}

void LessonWindow::EndAttempt(record::Ending ending) {
    if (!attempt_) return;
    attempt_->ending = ending;
    attempt_->ended = QDateTime::currentMSecsSinceEpoch();
    if (record_) record_->Add(*attempt_);
    histories_[attempt_->character].push_back(record::WrittenOf(*attempt_));
    attempt_.reset();
    ShowStars();
}

void LessonWindow::ShowStars() {
    const int index = characters_->ListIndex();
    if (index < 0) return stars_->Show({});
    const auto found = histories_.find(characters_->List(index));
    stars_->Show(found == histories_.end() ? record::Standing{} : record::Derive(found->second));
}

void LessonWindow::ClearPad() {
    EndAttempt(record::Ending::Cleared);
    pad_->Cls();
    strokeOpen_ = false;
    stroke_.clear();
    quiz_ = {};
    if (!checkingStrokes_) return;
    const int index = characters_->ListIndex();
    if (index < 0) return;
    const QList<uint> character = characters_->List(index).toUcs4();
    // A character the table does not hold is written freely, as with the checking off.
    shell::Trap([&] {
        if (const strokes::Medians* medians = strokes::ProgramMedians().Find(character.value(0))) quiz_ = strokes::StrokeQuiz(*medians);
    });
}

void LessonWindow::ReadStrokeSwitch() {
    checkingStrokes_ = true;
    shell::Trap([this] {
        const fs::path file = child::ApplicationFolder() / "config" / "strokes.ini";
        if (!fileattr::IsOrdinaryFile(file)) return;
        const QString value = text::ReadFirstField(file).trimmed().toLower();
        if (value == QLatin1String("off")) {
            checkingStrokes_ = false;
        } else if (value != QLatin1String("on")) {
            throw Failure(QStringLiteral("文件 %1 只能写 on（检查笔画）或 off（不检查），现在写的是“%2”；笔画照常检查")
                              .arg(Shown(file), value));
        }
    });
}

strokes::Point LessonWindow::BoxPoint(double x, double y) const {
    const double pixels = PadPixels();
    return {x / shell::kTwipsPerPixel / pixels, y / shell::kTwipsPerPixel / pixels};
}

int LessonWindow::PadPixels() const { return pad_->width() - 2 * pad_->BorderWidth(); }

void LessonWindow::SavePad() {
    fileDialog_.Filter = QStringLiteral("bmp文件|*.bmp|所有文件|*.*");
    // Not the working folder, which is the program's own: a drawing kept there goes with it.
    fileDialog_.InitDir = DrawingsFolder();
    if (!fileDialog_.ShowSave() || fileDialog_.FileName.isEmpty()) return;
    // A bare name gets the extension that lets the family's programs open the drawing.
    if (QFileInfo(fileDialog_.FileName).suffix().isEmpty()) fileDialog_.FileName += QStringLiteral(".bmp");
    shell::Trap([this] { pad_->SavePicture(PathOf(fileDialog_.FileName)); });
}

void LessonWindow::ShowNameAndPhoto() {
    // ReadFirstField opens and closes the file itself, so no failure leaves one open.
    shell::Trap([this] {
        const fs::path nameFile = child::ApplicationFolder() / "config" / "name.ini";
        if (fileattr::IsOrdinaryFile(nameFile)) nameLabel_->SetCaption(text::ReadFirstField(nameFile));
        const fs::path photoFile = child::ApplicationFolder() / "config" / "photo.ini";
        if (!fileattr::IsOrdinaryFile(photoFile)) return;
        photo_->LoadPicture(PathOf(text::ReadFirstField(photoFile)));
    });
}

void LessonWindow::ToggleMusic() {
    if (musicLabel_->Caption() != kMusicOn) {
        if (firstPlay_) {
            music_.RestartMusic();
            firstPlay_ = false;
        } else {
            music_.ResumeMusic();
        }
        musicPoll_.SetEnabled(true);
        musicLabel_->SetCaption(kMusicOn);
    } else {
        music_.PauseMusic();
        musicPoll_.SetEnabled(false);
        musicLabel_->SetCaption(kMusicOff);
    }
}

void LessonWindow::PollMusic() {
    music_.QueryMusicMode();
    if (music_.ModeReplySaysStopped()) music_.RestartMusic();
}

}  // namespace kiwaro::lesson
