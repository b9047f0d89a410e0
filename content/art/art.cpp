#include "content/art/art.h"

#include <QPixmap>
#include <QResource>
#include <cstdint>
#include <cstring>

// The bundle of raw pictures, linked in as it is. Its pixels are shown in place, so it starts on
// a 16-byte bound and rcc keeps every picture's 4-byte alignment (each entry's size is a
// multiple of four).
__asm__(".section .rodata\n.balign 16\nkiwaro_art_bundle:\n.incbin \"" KIWARO_ART_BUNDLE "\"\n.previous\n");
extern "C" const unsigned char kiwaro_art_bundle[];

namespace kiwaro::art {

QImage Picture(const char* path) {
    static const bool registered = QResource::registerResource(kiwaro_art_bundle);
    if (!registered) return QImage();
    const QResource resource(QString::fromLatin1(path));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression || resource.size() < 16) {
        return QImage();
    }
    const uchar* data = resource.data();
    const auto word = [data](int at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    const std::uint32_t width = word(4), height = word(8), format = word(12);
    if (std::memcmp(data, "KRAW", 4) != 0 || width == 0 || height == 0 || width > 4096 || height > 4096 ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        resource.size() != 16 + qint64(width) * height * 4) {
        return QImage();
    }
    const QImage inPlace(data + 16, int(width), int(height), int(width) * 4, QImage::Format(format));
    // Pixels must lie on 4-byte bounds; elsewhere the picture gets a copy of its own.
    return reinterpret_cast<std::uintptr_t>(data + 16) % 4 == 0 ? inPlace : inPlace.copy();
}

QPixmap Pixmap(const char* path) { return QPixmap::fromImage(Picture(path)); }

std::vector<QImage> AnimationFrames(const Animation& animation) {
    const QImage strip = Picture(animation.path);
    if (strip.isNull() || animation.frames < 1 || strip.height() % animation.frames != 0) return {};
    const int height = strip.height() / animation.frames;
    std::vector<QImage> frames;
    for (int i = 0; i < animation.frames; ++i) {
        frames.emplace_back(strip.constScanLine(i * height), strip.width(), height, strip.bytesPerLine(), strip.format());
    }
    return frames;
}

QCursor HandCursor() {
    return QCursor(Pixmap(kHandCursor), kHandCursorHotX, kHandCursorHotY);
}

}  // namespace kiwaro::art
