#pragma once
// The lesson window of one grade: the grade's characters, the movie of the selected one, the
// writing pad, the child's name and photo, the music switch and the pinwheel. The program only
// needs lesson.h; this declaration is for the module itself, its tests and its benchmark.
#include <QLabel>
#include <filesystem>
#include <memory>

#include "catalogue/grades.h"
#include "platform/com/automation.h"
#include "platform/flashplayer/flashplayer.h"
#include "shell/ad_panel.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"
#include "shell/window.h"
#include "sound/music.h"

namespace kiwaro::lesson {

class LessonWindow : public shell::Window {
public:
    explicit LessonWindow(const Grade& grade);
    ~LessonWindow() override;

    void Load() override;
    void Unload() override;

    // The click of List3: the selected entry's movie, through a new pack object.
    void ShowSelectedMovie();
    void Previous();
    void Next();
    void LookUp();
    void Return();

    // The writing pad; x, y in twips from the pad's top-left corner.
    void PenDown(int button, double x, double y);
    void PenMove(int buttons, double x, double y);
    void ClearPad();
    void SavePad();

    void ShowNameAndPhoto();
    void ToggleMusic();
    void PollMusic();

    const Grade& grade() const { return grade_; }
    shell::ListBox& List3() { return *List3_; }
    shell::ListBox& List1() { return *List1_; }
    flashplayer::FlashPlayer& SWF() { return *SWF_; }
    flashplayer::FlashPlayer& SWF2() { return *SWF2_; }
    shell::PictureBox& MainPic() { return *MainPic_; }
    shell::PictureBox& Picture1() { return *Picture1_; }
    shell::Label& Label3() { return *Label3_; }
    shell::Label& Label4() { return *Label4_; }
    shell::Label& Image7() { return *Image7_; }
    shell::Timer& Timer1() { return Timer1_; }
    shell::CommonDialog& CommonDialog1() { return CommonDialog1_; }
    shell::AdPanel& AdPanel() { return *ad_; }
    bool FirstPlay() const { return FirstPlay_; }

private:
    std::filesystem::path AppFile(const char* name) const;

    const Grade& grade_;
    shell::Label* Label1_;
    shell::Label* Label2_;
    shell::Label* Label3_;
    shell::Label* Label4_;
    shell::Label* Label5_;
    shell::Label* Label6_;
    flashplayer::FlashPlayer* SWF_;
    flashplayer::FlashPlayer* SWF2_;
    shell::ListBox* List3_;
    shell::ListBox* List1_;
    QLabel* Picture2_;
    std::unique_ptr<shell::AdPanel> ad_;
    shell::PictureBox* MainPic_;
    shell::PictureBox* Picture1_;
    shell::TextBox* Text1_;
    shell::Button* Command1_;
    shell::Button* Command2_;
    shell::Button* Command3_;
    shell::Button* Command4_;
    shell::Button* Command5_;
    shell::Button* Command6_;
    shell::Label* Image7_;
    shell::Timer Timer1_{10000, false};
    shell::CommonDialog CommonDialog1_;

    com::Object Pack_;
    float LastX_ = 0, LastY_ = 0;
    bool FirstPlay_ = false;
    sound::MusicPlayer music_;
};

}  // namespace kiwaro::lesson
