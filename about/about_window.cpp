#include "about/about_window.h"

#include <QPixmap>
#include <exception>

#include "about/about.h"
#include "content/art/art.h"
#include "shell/frame.h"
#include "shell/windows.h"

namespace kiwaro::about {
namespace {

using shell::Twips;

// The description begins with three spaces: the paragraph's indent.
const char* const kDescription =
    "   《Kiwaro》是一款完全免费，操作简单，内容丰富的专业级的多媒体识字软件。2500个动画语音汉字，涵盖了小学课本全部汉字。"
    "按照人教版教学大纲分成1-6个等级，分别对应1-6年级的小学生，学龄前的孩子可以学习一年级的所有汉字。软件具有练写汉字、"
    "组词、查询汉字、调整汉字出现的先后顺序、删除汉字等功能。人性化的设置，可以自定义宝贝的名字和大头贴使之出现在软件中。"
    "使用本软件可以大大地提高孩子的识字速度和书写能力,是所有需要学习汉字人士的好帮手。";

const char* const kMaker =
    "   Kiwaro 由 Kiwaro 项目组编写，软件的全部功能完全免费，无需注册，不收取任何费用。欢迎家长和老师把它送给更多"
    "需要学习汉字的孩子。有意见和建议，请在 Kiwaro 项目的问题列表中告诉我们。";

QString Notice() {
    return QStringLiteral("Kiwaro 多媒体识字软件 %1 版    Kiwaro 项目组    2026 年").arg(QStringLiteral(KIWARO_VERSION));
}

// A paragraph in blue bold Kaiti that wraps within its place and keeps its leading spaces.
shell::Label* MakeParagraph(QWidget& panel, const char* name, const Twips& place, const char* text) {
    auto* label = new shell::Label(&panel, QString(), false);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(shell::ProgramFont(QStringLiteral("楷体_GB2312"), 14.25, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(palette);
    shell::Place(*label, place);
    label->SetCaption(QString::fromUtf8(text));
    return label;
}

}  // namespace

About::About()
    : shell::Window(QStringLiteral("Kiwaro"), QImage(QString::fromLatin1(art::kMenuBackground)),
                    shell::Window::PanelBorder::Single) {
    QWidget& pic = Pic();

    banner_ = new QLabel(&pic);
    banner_->setObjectName(QStringLiteral("banner"));
    banner_->setPixmap(QPixmap(QString::fromLatin1(art::kTitleBanner)));
    shell::Place(*banner_, {2400, 0, 7500, 1125});

    description_ = MakeParagraph(pic, "description", {1440, 1560, 9255, 2385}, kDescription);
    maker_ = MakeParagraph(pic, "maker", {1440, 4440, 9255, 1875}, kMaker);

    // Neither hover nor voice: the button only returns.
    returnButton_ = new shell::Button(&pic, QStringLiteral("返回主界面"));
    returnButton_->setObjectName(QStringLiteral("returnButton"));
    returnButton_->setCursor(shell::HandCursor());
    shell::Place(*returnButton_, {10680, 6720, 1050, 375});
    returnButton_->onClick = [this] { Return(); };

    notice_ = new shell::Label(&pic);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setFont(shell::ProgramFont(QStringLiteral("宋体"), 9));
    shell::Place(*notice_, {120, 8760, 8550, 180});
    notice_->SetCaption(Notice());

    backmid_ = new shell::Label(&pic);
    backmid_->setObjectName(QStringLiteral("backmid"));
    shell::Place(*backmid_, {0, 0, 90, 180});
    backmid_->hide();

    musicPoll_.onTimer = [this] { PollMusic(); };
    startTimer_.onTimer = [this] { StartTick(); };
}

About::~About() = default;

void About::Load() {
    shell::Trap([this] {
        shell::CentrePanel(*this);
        shell::ApplySkin(*this);
        startTicks_ = 0;
    });
}

void About::Unload() {
    // No tick may reach a window on its way out: a late start tick would play after the close.
    musicPoll_.SetEnabled(false);
    startTimer_.SetEnabled(false);
    music_.CloseMusic();
}

void About::StartTick() {
    // The caption relays the count: a change raises the relay at once, inside this tick.
    const QString caption = QString::number(startTicks_);
    if (backmid_->Caption() != caption) {
        backmid_->SetCaption(caption);
        RelayChange();
    }
    ++startTicks_;
}

void About::RelayChange() {
    if (backmid_->Caption().toInt() != 1) return;
    startTimer_.SetEnabled(false);
    StartMusic();
}

void About::StartMusic() {
    try {
        music_.PrepareMusicFile(kAboutTuneId);
    } catch (const std::exception&) {
        return;  // no music file at all: the window stays silent, and says nothing
    }
    music_.RestartMusic();
}

void About::PollMusic() {
    // Before the first start the path is empty, the query fails and the reply stays as it was.
    music_.QueryMusicMode();
    if (music_.ModeReplySaysStopped()) StartMusic();
}

void About::Return() {
    shell::Trap([this] {
        shell::ShowWindow(QStringLiteral("Word"));
        shell::UnloadWindow(Name());
    });
}

void RegisterAboutWindow() {
    shell::RegisterWindow(QStringLiteral("About"), [] { return std::make_unique<About>(); });
}

}  // namespace kiwaro::about
