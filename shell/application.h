#pragma once
// What the program sets up once, before its first window: Qt's own texts in Chinese (the buttons
// of message boxes and dialogs), the Windows font names mapped to the installed fonts, and the
// end of the program left to the windows (it ends when none is loaded, not when one is hidden).
#include <functional>

class QApplication;

namespace kiwaro::shell {

void PrepareApplication(QApplication& app);

// Runs `then` once, as soon as the first paint of any window has been drawn and sent to the
// screen: for work the first window need not wait for.
void AfterFirstPaint(std::function<void()> then);

}  // namespace kiwaro::shell
