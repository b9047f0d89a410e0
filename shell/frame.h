#pragma once
// Behaviours the windows share: centring the panel, the skin, the one trap of a handler, and the
// hover-to-focus buttons.
#include <QSize>
#include <cstdint>
#include <filesystem>
#include <functional>

class QWidget;

namespace kiwaro::shell {

class Window;
class AnimatedPicture;

// Puts the panel at ((screen − panel) / 2) in twips on both axes, with the panel's actual size;
// no rounding, nothing clamped: on a small screen the panel overhangs equally on both sides.
void CentrePanel(Window& window);
void CentrePanel(Window& window, QSize screenPixels);

// The program's skin resource, "SKIN" 101.
inline constexpr std::int16_t kSkinResourceId = 101;

// Writes the program's skin resource to `file`. Not synced to the disk: a skin lost or cut short
// by a crash is written again by ApplySkin, so the window need not wait for the disk.
void WriteSkinFile(const std::filesystem::path& file);

// Loads the application folder's "skin.skn" into the window's skin and applies it to the panel.
// A skin that does not load is written again from the program's resource and loaded once more.
void ApplySkin(Window& window);

// A handler's trap: runs `steps`; the first failure shows the error box with its description and
// skips the rest. Returns whether all steps ran.
bool Trap(const std::function<void()>& steps);

// The mouse-move handler of a hover button, x, y in twips from its top-left corner. Inside
// (both edges included) the button takes the focus and the capture; outside, the paired
// picture (if any) stops, the focus box takes the focus and the capture is released.
void HoverMove(QWidget& button, QWidget& focusBox, AnimatedPicture* picture, double x, double y);

}  // namespace kiwaro::shell
