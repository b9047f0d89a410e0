#pragma once
// The main menu `Word`: six grades, settings, about and exit, each a hover button with an
// animated picture above it and a spoken caption.
namespace kiwaro::menu {

// Registers "Word" with the window registry.
void RegisterMainMenu();

}  // namespace kiwaro::menu
