/*
 * Reports a failure through the current dialogs with a fixed heading, a blank line, the
 * description, an OK button and a critical icon.
 */
#include "child/error_box.h"
#include "platform/dialogs/dialogs.h"

namespace kiwaro::child {

void ShowErrorBox(const QString& description) {
    CurrentDialogs().MessageBox(QStringLiteral("系统发现错误\r\n\r\n") + description, QStringLiteral("系统警告"),
                                kStyleOk | kIconCritical);
}

}  // namespace kiwaro::child
