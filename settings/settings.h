#pragma once
// The settings window `Setting`: a parent reorders, deletes and restores each grade's characters
// and sets the child's name and photo.
namespace kiwaro::settings {

// Registers "Setting" with the window registry; the program calls it once at start.
void RegisterSettingsWindow();

}  // namespace kiwaro::settings
