#include "shell/menu/menu.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <array>

#include "catalogue/grades.h"
#include "child/child.h"
#include "content/art/art.h"
#include "platform/failure/failure.h"
#include "platform/fileattr/fileattr.h"
#include "shell/ad_panel.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "shell/windows.h"
#include "sound/voice.h"

namespace kiwaro::menu {
namespace {

using shell::Twips;

struct MenuButton {
    const char* name;  // the button's object name; its picture's is the same with "Picture"
    const char* caption;
    Twips button;
    Twips picture;
    art::Animation animation;
    int voiceId;
    const char* opens;  // window name; nullptr for exit
};

// Grades 1 to 3 on the left, 4 to 6 in the middle, settings, about and exit on the right,
// each picture above its button.
const std::array<MenuButton, 9>& Buttons() {
    static const std::array<MenuButton, 9> buttons{{
        {"grade1", "一年级识字", {1080, 3000, 1050, 375}, {840, 1320, 1575, 1200}, art::kGradeAnimation, 101, "Shz01"},
        {"grade2", "二年级识字", {1080, 5640, 1050, 375}, {840, 3960, 1575, 1200}, art::kGradeAnimation, 102, "Shz02"},
        {"grade3", "三年级识字", {1080, 8160, 1050, 375}, {840, 6600, 1575, 1200}, art::kGradeAnimation, 103, "Shz03"},
        {"grade4", "四年级识字", {4200, 3000, 1050, 375}, {3960, 1320, 1575, 1200}, art::kGradeAnimation, 104, "Shz04"},
        {"grade5", "五年级识字", {4200, 5640, 1050, 375}, {3960, 3960, 1575, 1200}, art::kGradeAnimation, 105, "Shz05"},
        {"grade6", "六年级识字", {4200, 8160, 1050, 375}, {3960, 6600, 1575, 1200}, art::kGradeAnimation, 106, "Shz06"},
        {"settings", "设置软件", {7320, 3000, 1050, 375}, {6960, 960, 1920, 1920}, art::kSettingsAnimation, 107, "Setting"},
        {"about", "关于软件", {7320, 5640, 1050, 375}, {7200, 3720, 1320, 1710}, art::kAboutAnimation, 108, "About"},
        {"exit", "退出软件", {7320, 8160, 1050, 375}, {6960, 6240, 1815, 1815}, art::kExitAnimation, 109, nullptr},
    }};
    return buttons;
}

constexpr int kDictationVoice = 110;

class Word : public shell::Window {
public:
    Word() : shell::Window(QStringLiteral("Pemola→语文启蒙"), art::Picture(art::kMenuBackground)) {
        QWidget& pic = Pic();
        banner_ = new QLabel(&pic);
        banner_->setPixmap(art::Pixmap(art::kTitleBanner));
        shell::Place(*banner_, {960, 0, 7500, 1125});

        sidePicture_ = new QLabel(&pic);
        sidePicture_->setPixmap(art::Pixmap(art::kMenuSidePicture));
        shell::Place(*sidePicture_, {9000, 0, 3000, 9000});
        ad_ = std::make_unique<shell::AdPanel>(*sidePicture_);

        // The focus box lies on the window itself, under the panel on a small screen and in the
        // margin beside it on a wide one; it is never seen.
        focusBox_ = new shell::FocusBox(this);
        focusBox_->setObjectName(QStringLiteral("focusBox"));
        shell::Place(*focusBox_, {6240, 3960, 615, 270});
        Pic().raise();

        std::vector<QWidget*> focusOrder{focusBox_, &Pic()};
        for (std::size_t i = 0; i < Buttons().size(); ++i) {
            const MenuButton& spec = Buttons()[i];
            auto* picture = new shell::AnimatedPicture(&pic);
            picture->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral("Picture"));
            picture->SetAnimation(spec.animation);
            picture->setScaledContents(true);
            shell::Place(*picture, spec.picture);

            auto* button = new shell::Button(&pic, QString::fromUtf8(spec.caption));
            button->setObjectName(QString::fromLatin1(spec.name) + QStringLiteral("Button"));
            button->setCursor(shell::HandCursor());
            shell::Place(*button, spec.button);
            button->onGotFocus = [picture, id = spec.voiceId] {
                picture->Start();
                sound::PlayVoice(id, "MAIN");
            };
            button->onMouseMove = [this, button, picture](int, double x, double y) {
                shell::HoverMove(*button, *focusBox_, picture, x, y);
            };
            button->onClick = [this, opens = spec.opens] { Open(opens); };
            focusOrder.push_back(button);
        }
        // Dictation, in the free space of the top row between the grades and the settings; it
        // has no picture of its own.
        auto* dictation = new shell::Button(&pic, QStringLiteral("听写练习"));
        dictation->setObjectName(QStringLiteral("dictationButton"));
        dictation->setCursor(shell::HandCursor());
        shell::Place(*dictation, {5760, 3000, 1050, 375});
        dictation->onGotFocus = [] { sound::PlayVoice(kDictationVoice, "MAIN"); };
        dictation->onMouseMove = [this, dictation](int, double x, double y) {
            shell::HoverMove(*dictation, *focusBox_, nullptr, x, y);
        };
        dictation->onClick = [this] { Open("Dictation"); };
        focusOrder.push_back(dictation);
        SetFocusOrder(focusOrder);
    }

    void Load() override {
        shell::Trap([this] {
            shell::CentrePanel(*this);
            // The skin file is written when it is missing; one that does not load is repaired by ApplySkin.
            const auto skinFile = child::ApplicationFolder() / "skin.skn";
            if (!fileattr::IsOrdinaryFile(skinFile)) shell::WriteSkinFile(skinFile);
            shell::ApplySkin(*this);
            ad_->StartAdPanel(QString());
        });
    }

    void Unload() override { sound::StopVoice(); }

private:
    // Shows the chosen window (created and fully loaded first), then unloads the menu; exit
    // only unloads the menu, which ends the program.
    void Open(const char* window) {
        if (window) {
            const QString name = QString::fromLatin1(window);
            try {
                shell::ShowWindow(name);
            } catch (const Failure&) {
                return;  // a window this build does not have: the button does nothing
            }
        }
        shell::UnloadWindow(QStringLiteral("Word"));
    }

    QLabel* banner_;
    QLabel* sidePicture_;
    shell::TextBox* focusBox_;
    std::unique_ptr<shell::AdPanel> ad_;
};

}  // namespace

void RegisterMainMenu() {
    shell::RegisterWindow(QStringLiteral("Word"), [] { return std::make_unique<Word>(); });
}

}  // namespace kiwaro::menu
