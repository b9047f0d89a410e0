#pragma once
// Kiwaro's own pictures, compiled into every module that links kiwaro_art.
#include <QCursor>
#include <QImage>
#include <QPixmap>

namespace kiwaro::art {

// Backgrounds of the 800 x 600 panel: one for the six lessons, one for menu, settings and about.
// They are compiled in as the pixels the screen takes, so a window shows its background without
// decoding or copying it; a null picture only if the build lost them.
QImage LessonBackground();
QImage MenuBackground();
inline constexpr const char* kTitleBanner = ":/art/title_banner.png";         // 500 x 75
inline constexpr const char* kMenuSidePicture = ":/art/menu_side.png";        // 200 x 600
inline constexpr const char* kLessonSidePicture = ":/art/lesson_side.png";    // 200 x 400
inline constexpr const char* kWritingGrid = ":/art/writing_grid.png";         // 200 x 200
inline constexpr const char* kPlaceholderPhoto = ":/art/placeholder_photo.png";  // 100 x 80
inline constexpr const char* kMusicIcon = ":/art/music_icon.png";             // 32 x 32
inline constexpr const char* kProgramIcon = ":/art/program_icon.png";         // 32 x 32
// The same emblem drawn larger, for desktops that show big icons.
inline constexpr const char* kProgramIconSizes[] = {
    ":/art/program_icon_48.png", ":/art/program_icon_64.png", ":/art/program_icon_128.png",
    ":/art/program_icon_256.png"};
inline constexpr int kProgramIconSides[] = {48, 64, 128, 256};  // the sides of those, in order
inline constexpr const char* kHandCursor = ":/art/hand_cursor.png";           // 32 x 32
inline constexpr int kHandCursorHotX = 6;
inline constexpr int kHandCursorHotY = 2;

// Endlessly repeating animations of the main menu.
inline constexpr const char* kGradeAnimation = ":/art/grade_animation.gif";        // 105 x 80, 5 x 0.12 s
inline constexpr const char* kSettingsAnimation = ":/art/settings_animation.gif";  // 128 x 128, 6 x 0.12 s
inline constexpr const char* kAboutAnimation = ":/art/about_animation.gif";        // 88 x 114, 2 x 0.2 s
inline constexpr const char* kExitAnimation = ":/art/exit_animation.gif";          // 128 x 128, 4 x 0.1 s

// One of the still pictures above (all PNG), read as PNG: a picture read without its format
// named has it probed by every image plugin, which loads them all.
QImage Picture(const char* path);
QPixmap Pixmap(const char* path);

// The pointing hand with its hot spot on the fingertip.
QCursor HandCursor();

}  // namespace kiwaro::art
