#pragma once
// The skin engine. A skin file is a binary Qt resource bundle (rcc --binary) whose root holds
// "style.qss" and an "images" folder; loading registers it under ":/skin", so the style sheet
// refers to its pictures as url(:/skin/images/NAME.png). One skin is registered at a time.
#include <QString>
#include <filesystem>

class QWidget;

namespace kiwaro::shell {

class Skin {
public:
    // Registers the bundle in `file` in place of the one before. A missing, unreadable or
    // damaged file, one without a style sheet, one past the bounds of skin_bundle.h or whose
    // style sheet names anything but its own pictures, is a Failure; the skin before stays then.
    void Load(const std::filesystem::path& file);
    // Sets the loaded style sheet on `panel` only. Failure when no skin has been loaded.
    void Apply(QWidget& panel);
    const QString& StyleSheet() const { return styleSheet_; }

private:
    QString styleSheet_;
    bool loaded_ = false;
};

}  // namespace kiwaro::shell
