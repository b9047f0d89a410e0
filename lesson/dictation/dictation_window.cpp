/*
 * Runs a dictation round. Load gathers every grade's lesson list and lets the review module choose
 * the round from the record's past attempts. For each character, Offer plays its voice and readies
 * a stroke quiz. Pen events feed strokes to the quiz; PenUp or GiveUp closes the character,
 * appends to results_ and stores an attempt through EndAttempt, and NextCharacter moves on until
 * ShowResult replaces the pad with the stars. The flags done_ and showingResult_ gate the buttons,
 * and attempt_ stays open from the first checked stroke, or a give-up, until EndAttempt.
 */
#include "lesson/dictation/dictation_window.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "catalogue/readings.h"
#include "child/child.h"
#include "child/error_box.h"
#include "content/art/art.h"
#include "lesson/dictation/dictation.h"
#include "lesson/review/record_reviews.h"
#include "lesson/stroke_marks.h"
#include "platform/com/automation.h"
#include "platform/dialogs/dialogs.h"
#include "platform/failure/failure.h"
#include "platform/swf/swf.h"
#include "platform/text/regular_file.h"
#include "platform/text/textfile.h"
#include "shell/frame.h"
#include "shell/windows.h"
#include "sound/voice.h"

namespace kiwaro::dictation {
namespace {

namespace fs = std::filesystem;
using shell::MakeButton;
using shell::Twips;

// "真棒", as in the lesson when a character is written in order.
constexpr int kCheerVoice = 105;
// Misses on one stroke before the movie shows the answer.
constexpr int kMissesBeforeAnswer = 3;

const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

QFont Kaiti(double points) { return shell::ProgramFont(QStringLiteral("楷体_GB2312"), points, true); }

QString Shown(const fs::path& path) { return QString::fromStdString(path.string()); }

// The label is parented to the panel, so Qt deletes it with the panel; the colour goes in the
// palette's WindowText role, which the label draws its text with.
shell::Label* MakeLabel(QWidget& panel, const Twips& place, double points, const QColor& colour) {
    auto* label = new shell::Label(&panel);
    shell::Place(*label, place);
    label->setFont(Kaiti(points));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Attempts are stamped with wall-clock UTC milliseconds, while the round's length comes from the
// elapsed timer.
std::int64_t NowUtcMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Turns one code point into text; a character beyond the basic plane becomes a surrogate pair.
QString CharacterText(char32_t c) { return QString::fromUcs4(&c, 1); }

QString Duration(std::int64_t ms) {
    // Rounds to the nearest second before splitting into minutes and seconds: 125,499 ms gives
    // (125,499 + 500) / 1000 = 125 s, shown as 2 分 05 秒 with the seconds padded to two digits.
    const std::int64_t seconds = (ms + 500) / 1000;
    return QStringLiteral("用时 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Builds the controls on the panel in twips; the answer movie, reading label and result label
// start hidden and are shown by ShowAnswer, ShowReading and ShowResult.
DictationWindow::DictationWindow()
    : shell::Window(QStringLiteral("Kiwaro→听写练习"), art::Picture(art::kLessonBackground)) {
    QWidget& pic = Pic();
    titleLabel_ = MakeLabel(pic, {600, 240, 2400, 375}, 15.75, kRed);
    titleLabel_->SetCaption(QStringLiteral("听写练习"));
    progressLabel_ = MakeLabel(pic, {3600, 240, 4800, 375}, 15.75, kBlue);

    // The answer: the character's movie, hidden while the child writes.
    movie_ = new flashplayer::FlashPlayer(&pic);
    shell::Place(*movie_, {240, 960, 6000, 4800});
    movie_->hide();
    readingLabel_ = MakeLabel(pic, {600, 6000, 5400, 900}, 26.25, kBlue);
    readingLabel_->hide();

    pad_ = new shell::PictureBox(&pic);
    pad_->SetBackColor(Qt::white);
    pad_->SetPicture(art::Picture(art::kWritingGrid));
    pad_->SetPositionTwips(6600, 960);
    pad_->setCursor(Qt::CrossCursor);
    pad_->setAccessibleName(QStringLiteral("写字板"));
    // The pad's mouse events go to the pen handlers, with positions in twips.
    pad_->onMouseDown = [this](int button, double x, double y) { PenDown(button, x, y); };
    pad_->onMouseMove = [this](int buttons, double x, double y) { PenMove(buttons, x, y); };
    pad_->onMouseUp = [this](int button, double x, double y) { PenUp(button, x, y); };
    feedbackLabel_ = MakeLabel(pic, {6600, 4200, 3000, 450}, 15.75, kRed);

    againButton_ = MakeButton(pic, "againButton", QStringLiteral("再听一遍"), {9960, 960, 1500, 450});
    againButton_->onClick = [this] { SayAgain(); };
    readingButton_ = MakeButton(pic, "readingButton", QStringLiteral("看拼音"), {9960, 1680, 1500, 450});
    readingButton_->onClick = [this] { ShowReading(); };
    giveUpButton_ = MakeButton(pic, "giveUpButton", QStringLiteral("不会写"), {9960, 2400, 1500, 450});
    giveUpButton_->onClick = [this] { GiveUp(); };
    nextButton_ = MakeButton(pic, "nextButton", QStringLiteral("下一个"), {9960, 3120, 1500, 450});
    nextButton_->onClick = [this] { NextCharacter(); };
    returnButton_ = MakeButton(pic, "returnButton", QStringLiteral("返 回"), {9960, 8160, 1500, 450});
    returnButton_->onClick = [this] { Return(); };

    resultLabel_ = MakeLabel(pic, {1200, 2160, 10200, 5400}, 21, QColor(43, 45, 66));
    resultLabel_->setWordWrap(true);
    resultLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    resultLabel_->hide();

    SetFocusOrder({&pic, againButton_, readingButton_, giveUpButton_, nextButton_, returnButton_});
}

DictationWindow::~DictationWindow() = default;

void DictationWindow::Load() {
    shell::Trap([this] {
        shell::CentrePanel(*this);
        shell::ApplySkin(*this);
        record_ = std::make_unique<record::Record>();
        record_->SetProblemHandler([this] {
            if (const QString problem = record_->TakeProblem(); !problem.isEmpty()) child::ShowErrorBox(problem);
        });
        // This check reports a problem from opening the record; later write problems reach the
        // same box through the handler.
        if (const QString problem = record_->TakeProblem(); !problem.isEmpty()) child::ShowErrorBox(problem);

        std::vector<review::Entry> lists;
        for (const Grade& grade : GradeTable::All()) {
            ReadLessonList(grade, [&](const QString& character, const QString& id) {
                // Takes the first code point of the listed character, or 0 when its text is empty;
                // the grade and list id say where its movie comes from.
                lists.push_back({character.toUcs4().value(0), grade.number, id.toStdString()});
            });
        }
        round_ = review::ChooseRound(lists, review::TriesByCharacter(record_->Attempts()), review::LocalNow());
    });
    if (round_.empty()) {
        // The menu that opened this window unloads itself once this returns; the box comes after.
        QTimer::singleShot(0, this, [this] { Decline(); });
        return;
    }
    // The round's clock starts with the first character, and ShowResult reads it.
    roundTime_.start();
    Offer(0);
}

void DictationWindow::Unload() {
    voice_.Stop();
    // Only an attempt still open on an unfinished character is stored here; a finished or answered
    // one was stored and reset already.
    if (attempt_ && !done_) EndAttempt(record::Ending::WindowClosed);
    record_.reset();
    com::FreeUnusedLibraries();
}

void DictationWindow::Decline() {
    CurrentDialogs().MessageBox(QStringLiteral("还没有可以听写的字。请先在识字课里学写几个字，再来听写吧！"),
                                QStringLiteral("听写练习"), kIconInformation);
    Return();
}

// Has the grade's pack, a COM object named by the grade's progId, write this list id's movie, then
// reads at most swf::kMaxMovieBytes of temp.swf in the application folder.
std::vector<std::byte> DictationWindow::FetchMovie(bool keep) {
    const review::Pick& pick = round_[current_];
    const Grade& grade = *GradeTable::ByNumber(pick.entry.grade);
    const QString id = QString::fromStdString(pick.entry.listId);
    com::Object pack = com::CreateObject(QString::fromLatin1(grade.progId));
    com::CallByName(pack, QString::fromLatin1(grade.method), {com::TextArgument(id)});
    pack.Release();
    const fs::path file = child::ApplicationFolder() / "temp.swf";
    std::string bytes;
    const text::OpenResult read = text::ReadRegularFile(file, swf::kMaxMovieBytes, bytes);
    std::error_code ignored;
    // The file is removed before the read is judged, so it does not stay behind after either
    // outcome unless kept.
    if (!keep) fs::remove(file, ignored);
    // A missing file means the pack wrote no movie for this id.
    if (read.trouble == text::OpenTrouble::kMissing) throw Failure(QStringLiteral("文件 %1 不存在：没有影片 %2").arg(Shown(file), id));
    if (!read.ok()) throw Failure(QStringLiteral("无法读取影片文件 %1").arg(Shown(file)));
    const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
    return {begin, begin + bytes.size()};
}

void DictationWindow::Offer(int index) {
    // Resets the per-character state so nothing from the previous character carries over: flags,
    // attempt, answer movie, reading, feedback, ink, stroke marks and quiz.
    current_ = index;
    done_ = false;
    answerShown_ = false;
    readingShown_ = false;
    attempt_.reset();
    movie_->SetMovie(Shown(child::ApplicationFolder()));  // names no movie: the answer goes
    movie_->hide();
    readingLabel_->hide();
    feedbackLabel_->SetCaption(QString());
    pad_->Cls();
    pad_->SetOverlay(QImage());
    strokeOpen_ = false;
    stroke_.clear();
    quiz_ = {};
    nextButton_->setEnabled(false);
    giveUpButton_->setEnabled(true);
    progressLabel_->SetCaption(QStringLiteral("第 %1 个，共 %2 个").arg(index + 1).arg(round_.size()));
    const char32_t c = round_[index].entry.character;
    shell::Trap([&] {
        // A character that has no medians in the stroke table keeps the empty quiz.
        if (const strokes::Medians* medians = strokes::ProgramMedians().Find(c)) quiz_ = strokes::StrokeQuiz(*medians);
    });
    shell::Trap([this] {
        // The movie's bytes go to the voice and the file is deleted at once; the picture stays
        // hidden until the answer.
        voice_.Take(FetchMovie(false));
        voice_.Play();
    });
}

void DictationWindow::SayAgain() {
    if (!showingResult_) voice_.Play();
}

void DictationWindow::ShowReading() {
    // current_ stays -1 until the first Offer.
    if (showingResult_ || current_ < 0) return;
    shell::Trap([this] {
        const char32_t c = round_[current_].entry.character;
        const CharacterReading* reading = FindReading(c);
        if (!reading) throw Failure(QStringLiteral("没有“%1”的拼音").arg(CharacterText(c)));
        readingLabel_->SetCaption(reading->reading);
        readingLabel_->show();
        // The hint is counted only when the attempt ends, and only once, however often the reading
        // is shown.
        readingShown_ = true;
    });
}

void DictationWindow::GiveUp() {
    if (done_ || showingResult_ || current_ < 0) return;
    // When nothing has been written yet, EndAttempt creates the attempt itself, so a give-up is
    // still recorded.
    EndAttempt(record::Ending::Answered);
    ShowAnswer();
}

void DictationWindow::ShowAnswer() {
    done_ = true;
    answerShown_ = true;
    // The character counts as not written before the movie is fetched, so a failed fetch still
    // leaves a result for it.
    results_.push_back({round_[current_].entry, false});
    voice_.Stop();
    nextButton_->setEnabled(true);
    giveUpButton_->setEnabled(false);
    feedbackLabel_->SetCaption(QStringLiteral("看看这个字怎么写"));
    shell::Trap([this] {
        // The file is kept so the player can open it, then removed whether SetMovie succeeds or
        // throws.
        FetchMovie(true);
        const fs::path file = child::ApplicationFolder() / "temp.swf";
        try {
            movie_->SetMovie(Shown(file));
        } catch (const Failure&) {
            std::error_code ignored;
            fs::remove(file, ignored);
            throw;
        }
        std::error_code ignored;
        fs::remove(file, ignored);
        movie_->show();
    });
}

void DictationWindow::NextCharacter() {
    if (!done_ || showingResult_) return;
    // After the last character, the result screen comes instead of another Offer.
    if (current_ + 1 < static_cast<int>(round_.size())) {
        Offer(current_ + 1);
    } else {
        ShowResult();
    }
}

void DictationWindow::ShowResult() {
    showingResult_ = true;
    // This time runs from the start in Load to here, including time spent watching answers.
    roundMs_ = roundTime_.elapsed();
    voice_.Stop();
    movie_->SetMovie(Shown(child::ApplicationFolder()));
    for (QWidget* w : std::initializer_list<QWidget*>{movie_, pad_, readingLabel_, feedbackLabel_, againButton_,
                                                      readingButton_, giveUpButton_, nextButton_}) {
        w->hide();
    }
    // Stars count the characters finished with no miss. For example, 7 stars out of 10 after
    // 125,499 ms gives 写对 7 个，共 10 个，用时 2 分 05 秒.
    int stars = 0;
    QStringList cells;
    QStringList spoken;
    for (const Result& r : results_) {
        const QString c = CharacterText(r.entry.character);
        if (r.star) {
            ++stars;
            cells << QStringLiteral("%1<span style='color:#ffa000'>★</span>").arg(c);
            spoken << QStringLiteral("%1 ★").arg(c);
        } else {
            cells << QStringLiteral("<span style='color:#ff0000'>%1</span><span style='font-size:14pt'>（答案）</span>").arg(c);
            spoken << QStringLiteral("%1 答案").arg(c);
        }
    }
    const QString summary = QStringLiteral("写对 %1 个，共 %2 个，%3").arg(stars).arg(results_.size()).arg(Duration(roundMs_));
    progressLabel_->SetCaption(QStringLiteral("听写结果"));
    resultLabel_->setTextFormat(Qt::RichText);
    resultLabel_->setText(QStringLiteral("<span style='font-size:36pt'>") + cells.join(QStringLiteral("&nbsp;&nbsp; ")) +
                          QStringLiteral("</span><br><br><span style='font-size:18pt'>") + summary + QStringLiteral("</span>"));
    // The accessible name gives screen readers the same result without markup: each character with
    // ★ or 答案, then the summary.
    resultLabel_->setAccessibleName(spoken.join(QStringLiteral("，")) + QStringLiteral("。") + summary);
    resultLabel_->show();
}

void DictationWindow::Return() {
    shell::Trap([this] {
        shell::ShowWindow(QStringLiteral("Word"));
        shell::UnloadWindow(Name());
    });
}

// Stamps the end time and ending, adds one hint if the reading was shown, stores the attempt when
// a record is open, and closes attempt_.
void DictationWindow::EndAttempt(record::Ending ending) {
    const std::int64_t now = NowUtcMs();
    if (!attempt_) {
        // Given up before a stroke: an attempt all the same, which failed.
        const review::Entry& e = round_[current_].entry;
        // Started and ended are both now, and every stroke has zero misses; the stroke count comes
        // from the quiz.
        attempt_ = record::Attempt{CharacterText(e.character), e.grade, QString::fromStdString(e.listId),
                                   record::Place::Dictation, now, now, static_cast<int>(quiz_.Character().size()),
                                   std::vector<int>(quiz_.Character().size(), 0), 0, ending};
    }
    attempt_->ended = now;
    attempt_->ending = ending;
    if (readingShown_) ++attempt_->hints;
    if (record_) record_->Add(*attempt_);
    attempt_.reset();
}

// Only button 1 counts. The last point is kept even when no stroke is checked, so the pen still
// draws on a finished character.
void DictationWindow::PenDown(int button, double x, double y) {
    if (button != 1 || showingResult_) return;
    lastX_ = static_cast<float>(x);
    lastY_ = static_cast<float>(y);
    strokeOpen_ = !done_ && !quiz_.Done();
    stroke_.clear();
    if (!strokeOpen_) return;
    if (!attempt_) {
        const review::Entry& e = round_[current_].entry;
        const std::int64_t now = NowUtcMs();
        // The attempt opens at the first checked pen-down as Finished; EndAttempt sets its real
        // ending.
        attempt_ = record::Attempt{CharacterText(e.character), e.grade, QString::fromStdString(e.listId),
                                   record::Place::Dictation, now, now, static_cast<int>(quiz_.Character().size()),
                                   std::vector<int>(quiz_.Character().size(), 0), 0, record::Ending::Finished};
    }
    const double pixels = PadPixels();
    // Normalises points by the pad's inner width: twips divided by kTwipsPerPixel give pixels, and
    // dividing by PadPixels maps the inner width to 0..1. y uses the same divisor, so proportions
    // are kept.
    stroke_.push_back({x / shell::kTwipsPerPixel / pixels, y / shell::kTwipsPerPixel / pixels});
}

void DictationWindow::PenMove(int buttons, double x, double y) {
    if (buttons != 1 || showingResult_) return;
    // Each segment is drawn five wide, then the width goes back to 1.
    pad_->SetDrawWidth(5);
    pad_->Line(lastX_, lastY_, x, y, Qt::black);
    lastX_ = static_cast<float>(x);
    lastY_ = static_cast<float>(y);
    pad_->SetDrawWidth(1);
    const double pixels = PadPixels();
    if (strokeOpen_) stroke_.push_back({x / shell::kTwipsPerPixel / pixels, y / shell::kTwipsPerPixel / pixels});
}

void DictationWindow::PenUp(int button, double, double) {
    if (button != 1 || !strokeOpen_) return;
    strokeOpen_ = false;
    if (stroke_.size() < 2) return;  // a click drew nothing
    // The stroke's index is read before Submit, which may move the quiz on to the next stroke.
    const std::size_t index = quiz_.Next();
    const strokes::StrokeQuiz::Outcome outcome = quiz_.Submit(stroke_);
    stroke_.clear();
    using Outcome = strokes::StrokeQuiz::Outcome;
    // Over means the quiz takes no more strokes, so nothing is marked or counted.
    if (outcome == Outcome::Over) return;
    if (outcome == Outcome::Missed) {
        ++attempt_->misses[index];
        // A hint is counted once per stroke, at its second miss, and only while the quiz is
        // hinting.
        if (quiz_.Hinting() && quiz_.Misses() == 2) ++attempt_->hints;
    }
    // The total misses over all strokes of this attempt decide whether a finish earns a star.
    const int misses = [&] {
        int n = 0;
        for (int m : attempt_->misses) n += m;
        return n;
    }();
    const bool clean = outcome == Outcome::Finished && misses == 0;
    // The overlay marks the quiz's strokes; clean tells StrokeMarks that the character was written
    // without a miss.
    pad_->SetOverlay(lesson::StrokeMarks(quiz_, PadPixels(), clean));
    // The third miss on one stroke ends the attempt as Answered and shows the movie; one or two
    // misses let the child keep writing.
    if (outcome == Outcome::Missed && quiz_.Misses() >= kMissesBeforeAnswer) {
        EndAttempt(record::Ending::Answered);
        ShowAnswer();
    } else if (outcome == Outcome::Finished) {
        EndAttempt(record::Ending::Finished);
        done_ = true;
        results_.push_back({round_[current_].entry, clean});
        nextButton_->setEnabled(true);
        giveUpButton_->setEnabled(false);
        feedbackLabel_->SetCaption(clean ? QStringLiteral("真棒！") : QStringLiteral("写完了，再练练"));
        // The cheer plays only after a clean finish.
        if (clean) sound::PlayVoice(kCheerVoice, "SZ");
    }
}

// Gives the pad's width in pixels inside its border, the divisor for both stroke coordinates.
int DictationWindow::PadPixels() const { return pad_->width() - 2 * pad_->BorderWidth(); }

void RegisterDictationWindow() {
    // Each opening of Dictation builds a new window from this factory.
    shell::RegisterWindow(QStringLiteral("Dictation"), [] { return std::make_unique<DictationWindow>(); });
}

}  // namespace kiwaro::dictation
