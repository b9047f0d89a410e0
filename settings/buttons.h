#pragma once
// The settings windows' buttons: named, placed, and with the hand cursor when they act.
#include "shell/toolkit/controls.h"

namespace kiwaro::settings {

inline shell::Button* MakeButton(QWidget& panel, const char* name, const QString& caption, const shell::Twips& place,
                                 bool acts = true) {
    auto* button = new shell::Button(&panel, caption);
    button->setObjectName(QString::fromLatin1(name));
    if (acts) button->setCursor(shell::HandCursor());
    shell::Place(*button, place);
    return button;
}

}  // namespace kiwaro::settings
