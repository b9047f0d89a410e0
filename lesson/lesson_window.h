#pragma once
// The lesson window of one grade: the grade's characters, the movie of the selected one, the
// writing pad, the child's name and photo, the music switch and the pinwheel. The program only
// needs lesson.h; this declaration is for the module itself, its tests and its benchmark.
#include <QLabel>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "catalogue/grades.h"
#include "lesson/record_stars.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/com/automation.h"
#include "platform/flashplayer/flashplayer.h"
#include "record/record.h"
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

    // A click in the list of characters: the selected entry's movie, through a new pack object.
    void ShowSelectedMovie();
    void Previous();
    void Next();
    void LookUp();
    void Return();

    // The writing pad; x, y in twips from the pad's top-left corner. Lifting the pen checks the
    // stroke just drawn against the selected character's next stroke, unless checking is off.
    void PenDown(int button, double x, double y);
    void PenMove(int buttons, double x, double y);
    void PenUp(int button, double x, double y);
    // Wipes the pad and starts the selected character's strokes again; a character being
    // written goes into the learning record as cleared.
    void ClearPad();
    void SavePad();
    // The switch "config/strokes.ini": "off" turns the checking off; missing, it is on.
    void ReadStrokeSwitch();
    bool CheckingStrokes() const { return checkingStrokes_; }
    const strokes::StrokeQuiz& strokeQuiz() const { return quiz_; }

    // The learning record: each character written while the strokes are checked is one
    // attempt, from its first stroke to its last, a clearing, another selection or the window's
    // end. The stars beside the pad show the selected character's state.
    RecordStars& stars() { return *stars_; }
    record::Record* learningRecord() { return record_.get(); }

    void ShowNameAndPhoto();
    void ToggleMusic();
    void PollMusic();

    const Grade& grade() const { return grade_; }
    shell::ListBox& characters() { return *characters_; }
    shell::ListBox& movieIds() { return *movieIds_; }
    flashplayer::FlashPlayer& movie() { return *movie_; }
    flashplayer::FlashPlayer& pinwheel() { return *pinwheel_; }
    shell::PictureBox& pad() { return *pad_; }
    shell::PictureBox& photo() { return *photo_; }
    shell::Label& nameLabel() { return *nameLabel_; }
    shell::Label& musicLabel() { return *musicLabel_; }
    shell::Label& musicIcon() { return *musicIcon_; }
    shell::Timer& musicPoll() { return musicPoll_; }
    shell::CommonDialog& fileDialog() { return fileDialog_; }
    shell::AdPanel& AdPanel() { return *ad_; }
    bool FirstPlay() const { return firstPlay_; }

private:
    std::filesystem::path AppFile(const char* name) const;
    // A pad point in twips as a place in the character's box, which covers the whole pad.
    strokes::Point BoxPoint(double x, double y) const;
    int PadPixels() const;
    void OpenRecord();
    void ShowRecordProblem();
    void NoteStroke(strokes::StrokeQuiz::Outcome outcome);
    void EndAttempt(record::Ending ending);
    void ShowStars();

    const Grade& grade_;
    shell::Label* headerLabel_;
    shell::Label* welcomeLabel_;
    shell::Label* nameLabel_;
    shell::Label* musicLabel_;
    shell::Label* practiceLabel_;
    shell::Label* contentsLabel_;
    flashplayer::FlashPlayer* movie_;
    flashplayer::FlashPlayer* pinwheel_;
    shell::ListBox* characters_;
    shell::ListBox* movieIds_;
    QLabel* sidePicture_;
    std::unique_ptr<shell::AdPanel> ad_;
    shell::PictureBox* pad_;
    shell::PictureBox* photo_;
    shell::TextBox* focusBox_;
    shell::Button* lookUpButton_;
    shell::Button* previousButton_;
    shell::Button* nextButton_;
    shell::Button* clearButton_;
    shell::Button* returnButton_;
    shell::Button* saveButton_;
    shell::Label* musicIcon_;
    shell::Timer musicPoll_{10000, false};
    shell::CommonDialog fileDialog_;

    com::Object pack_;
    float lastX_ = 0, lastY_ = 0;
    bool checkingStrokes_ = true;
    strokes::StrokeQuiz quiz_;
    strokes::Polyline stroke_;  // the stroke being drawn, in the character's box
    bool strokeOpen_ = false;
    bool firstPlay_ = false;
    sound::MusicPlayer music_;

    RecordStars* stars_;
    std::unique_ptr<record::Record> record_;
    // The attempts of the list's characters as their state sees them, kept up to date here.
    std::unordered_map<QString, std::vector<record::Written>> histories_;
    std::optional<record::Attempt> attempt_;  // the character being written
    std::int64_t strokeStarted_ = 0;
};

}  // namespace kiwaro::lesson
