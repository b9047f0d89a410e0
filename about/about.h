#pragma once
// The about window "About": what Kiwaro is, and a tune from two seconds after its opening until
// it closes.
namespace kiwaro::about {

// Registers "About" with the window registry; the program calls it once at start.
void RegisterAboutWindow();

}  // namespace kiwaro::about
