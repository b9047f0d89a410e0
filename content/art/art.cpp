#include "content/art/art.h"

#include <QPixmap>
#include <QResource>

namespace kiwaro::art {

namespace {

constexpr int kPanelWidth = 800, kPanelHeight = 600;

QImage RawPanelPicture(const char* path) {
    const QResource resource(QString::fromLatin1(path));
    constexpr qint64 bytes = qint64(kPanelWidth) * kPanelHeight * 4;
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() != bytes) {
        return QImage();
    }
    // The resource lives as long as the program: the picture reads it in place.
    return QImage(resource.data(), kPanelWidth, kPanelHeight, kPanelWidth * 4, QImage::Format_RGB32);
}

}  // namespace

QImage LessonBackground() { return RawPanelPicture(":/art/lesson_background.rgb32"); }
QImage MenuBackground() { return RawPanelPicture(":/art/menu_background.rgb32"); }

QImage Picture(const char* path) { return QImage(QString::fromLatin1(path), "PNG"); }
QPixmap Pixmap(const char* path) { return QPixmap(QString::fromLatin1(path), "PNG"); }

QCursor HandCursor() {
    return QCursor(Pixmap(kHandCursor), kHandCursorHotX, kHandCursorHotY);
}

}  // namespace kiwaro::art
