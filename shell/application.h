#pragma once
// What the program sets up once, before its first window: Qt's own texts in Chinese (the buttons
// of message boxes and dialogs), the Windows font names mapped to the installed fonts, and the
// end of the program left to the windows (it ends when none is loaded, not when one is hidden).
class QApplication;

namespace kiwaro::shell {

void PrepareApplication(QApplication& app);

}  // namespace kiwaro::shell
