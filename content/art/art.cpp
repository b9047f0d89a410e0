#include "content/art/art.h"

#include <QPixmap>

namespace kiwaro::art {

QCursor HandCursor() {
    return QCursor(QPixmap(QString::fromLatin1(kHandCursor)), kHandCursorHotX, kHandCursorHotY);
}

}  // namespace kiwaro::art
