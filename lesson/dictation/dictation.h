#pragma once
// The dictation window "Dictation" (听写练习), opened from the main menu.
namespace kiwaro::dictation {

// Registers the window with the window registry; the program calls it once at start.
void RegisterDictationWindow();

}  // namespace kiwaro::dictation
