#pragma once
// The dictation window: a round of at most ten characters, each heard (the character and its
// example words, from its movie's voice) and written from memory on a pad checked stroke by
// stroke; the movie shows the answer after three misses on one stroke or "不会写". The last
// character leads to the round's result. The program only needs dictation.h; this declaration
// is for the module itself and its tests.
#include <QElapsedTimer>
#include <QLabel>
#include <memory>
#include <optional>
#include <vector>

#include "lesson/dictation/movie_voice.h"
#include "lesson/review/round.h"
#include "lesson/strokes/stroke_check.h"
#include "platform/flashplayer/flashplayer.h"
#include "record/record.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"
#include "shell/window.h"

namespace kiwaro::dictation {

class DictationWindow : public shell::Window {
public:
    DictationWindow();
    ~DictationWindow() override;

    // Chooses the round; with nothing to take, a box says so and the window goes back to the menu.
    void Load() override;
    void Unload() override;

    void SayAgain();
    // Shows the character's reading, counted as a hint.
    void ShowReading();
    void GiveUp();
    void NextCharacter();
    void Return();
    // The pad; x, y in twips from its top-left corner.
    void PenDown(int button, double x, double y);
    void PenMove(int buttons, double x, double y);
    void PenUp(int button, double x, double y);

    struct Result {
        review::Entry entry;
        bool star = false;  // finished without a miss
    };
    const std::vector<review::Pick>& Round() const { return round_; }
    int Current() const { return current_; }
    const std::vector<Result>& Results() const { return results_; }
    bool ShowingResult() const { return showingResult_; }
    bool AnswerShown() const { return answerShown_; }
    const strokes::StrokeQuiz& strokeQuiz() const { return quiz_; }
    const MovieVoice& voice() const { return voice_; }
    shell::PictureBox& pad() { return *pad_; }
    flashplayer::FlashPlayer& movie() { return *movie_; }
    shell::Label& readingLabel() { return *readingLabel_; }
    shell::Label& resultLabel() { return *resultLabel_; }
    shell::Button& nextButton() { return *nextButton_; }

private:
    // Speaks character `index` of the round and readies the pad for it.
    void Offer(int index);
    // Ends the attempt in progress and keeps it in the record.
    void EndAttempt(record::Ending ending);
    void ShowAnswer();
    void ShowResult();
    void Decline();
    int PadPixels() const;
    // Writes the current character's movie through its grade's pack, returns its file's bytes
    // and deletes the file unless `keep`.
    std::vector<std::byte> FetchMovie(bool keep);

    shell::Label* titleLabel_;
    shell::Label* progressLabel_;
    shell::Label* readingLabel_;
    shell::Label* feedbackLabel_;
    shell::Label* resultLabel_;
    flashplayer::FlashPlayer* movie_;
    shell::PictureBox* pad_;
    shell::Button* againButton_;
    shell::Button* readingButton_;
    shell::Button* giveUpButton_;
    shell::Button* nextButton_;
    shell::Button* returnButton_;

    std::unique_ptr<record::Record> record_;
    std::vector<review::Pick> round_;
    std::vector<Result> results_;
    int current_ = -1;
    MovieVoice voice_;
    strokes::StrokeQuiz quiz_;
    strokes::Polyline stroke_;
    bool strokeOpen_ = false;
    float lastX_ = 0, lastY_ = 0;
    // The attempt in progress: open from the first pen-down (or a give-up) to its end.
    std::optional<record::Attempt> attempt_;
    bool readingShown_ = false;
    bool answerShown_ = false;
    bool done_ = false;  // the current character is finished or answered
    bool showingResult_ = false;
    QElapsedTimer roundTime_;
    std::int64_t roundMs_ = 0;
};

}  // namespace kiwaro::dictation
