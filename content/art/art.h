#pragma once
// Kiwaro's own pictures, compiled into every module that links kiwaro_art.
#include <QCursor>
#include <array>
#include <cstdint>
#include <vector>
#include <QImage>
#include <QPixmap>

namespace kiwaro::art {

// The still pictures are raw (see RawPictureHeader): read in place, without decoding, so a
// window shows them as soon as it opens and no image plugin is loaded for them.
// Backgrounds of the 800 x 600 panel: one for the six lessons, one for menu, settings and about.
inline constexpr const char* kLessonBackground = ":/art/lesson_background.raw";
inline constexpr const char* kMenuBackground = ":/art/menu_background.raw";
inline constexpr const char* kTitleBanner = ":/art/title_banner.raw";         // 500 x 75
inline constexpr const char* kMenuSidePicture = ":/art/menu_side.raw";        // 200 x 600
inline constexpr const char* kLessonSidePicture = ":/art/lesson_side.raw";    // 200 x 400
inline constexpr const char* kWritingGrid = ":/art/writing_grid.raw";         // 200 x 200
inline constexpr const char* kPlaceholderPhoto = ":/art/placeholder_photo.raw";  // 100 x 80
inline constexpr const char* kMusicIcon = ":/art/music_icon.raw";             // 32 x 32
inline constexpr const char* kProgramIcon = ":/art/program_icon.raw";         // 32 x 32
// The same emblem drawn larger, for the window's icon on desktops that show it larger. The
// desktop entry's icons, up to 256 pixels, are PNG files of their own.
inline constexpr const char* kProgramIconSizes[] = {":/art/program_icon_48.raw", ":/art/program_icon_64.raw"};
inline constexpr int kProgramIconSides[] = {48, 64};  // the sides of those, in order
inline constexpr const char* kHandCursor = ":/art/hand_cursor.raw";           // 32 x 32
inline constexpr int kHandCursorHotX = 6;
inline constexpr int kHandCursorHotY = 2;

// Endlessly repeating animations of the main menu. Each is drawn as a GIF, and compiled in as a
// frame strip made from that GIF: its frames one below the other in a raw picture, shown without
// decoding and without an image plugin.
struct Animation {
    const char* path;  // the strip
    int frames;
    int delayMs;       // how long each frame shows
};
inline constexpr Animation kGradeAnimation{":/art/grade_animation.raw", 5, 120};        // 105 x 80
inline constexpr Animation kSettingsAnimation{":/art/settings_animation.raw", 6, 120};  // 128 x 128
inline constexpr Animation kAboutAnimation{":/art/about_animation.raw", 2, 200};        // 88 x 114
inline constexpr Animation kExitAnimation{":/art/exit_animation.raw", 4, 100};          // 128 x 128

// A raw picture: a 16-byte header (the letters "KRAW", then width, height and QImage format as
// 32-bit little-endian words) and the rows of 32-bit pixels, RGB32 when opaque, premultiplied
// ARGB32 otherwise.
inline std::array<unsigned char, 16> RawPictureHeader(const QImage& pixels) {
    std::array<unsigned char, 16> header{'K', 'R', 'A', 'W'};
    const std::uint32_t words[] = {std::uint32_t(pixels.width()), std::uint32_t(pixels.height()),
                                   std::uint32_t(pixels.format())};
    for (int w = 0; w < 3; ++w) {
        for (int b = 0; b < 4; ++b) header[4 + 4 * w + b] = static_cast<unsigned char>(words[w] >> (8 * b));
    }
    return header;
}
// One of the still pictures above, read in place (it lives as long as the program); a null
// picture when the build lost it.
QImage Picture(const char* path);
QPixmap Pixmap(const char* path);
// An animation's frames, read in place; empty when the build lost it or its strip does not
// divide into its frames.
std::vector<QImage> AnimationFrames(const Animation& animation);

// The pointing hand with its hot spot on the fingertip.
QCursor HandCursor();

}  // namespace kiwaro::art
