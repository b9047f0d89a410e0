// Skin bundles are outside bytes: the checks must turn away whatever Qt could not read safely or
// cheaply, and whatever they let through must register, read back and decode within the bounds.
// An input that begins "qres" is a whole bundle; otherwise its first byte says what the rest is:
// 's' a style sheet, 'p', 'j', 'g' or 'b' a picture named .png, .jpg, .gif or .bmp.
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <cstdlib>

#include "shell/skin_bundle.h"

namespace {

using namespace kiwaro::shell;

const QStringList& SomePictures() {
    static const QStringList pictures{QStringLiteral(":/skin/images/a.png"), QStringLiteral(":/skin/b.gif")};
    return pictures;
}

// A picture the checks accepted decodes to no more than it declared.
void Decode(QIODevice& device, const QString& name) {
    device.seek(0);
    QImageReader reader(&device);
    const QImage image = reader.read();
    if (image.width() > kMaxSkinPictureSide || image.height() > kMaxSkinPictureSide) {
        qFatal("%s decoded to %d x %d", qPrintable(name), image.width(), image.height());
    }
}

void Bundle(const QByteArray& bundle) {
    if (!CheckResourceBundle(bundle, nullptr)) return;
    const auto* bytes = reinterpret_cast<const uchar*>(bundle.constData());
    if (!QResource::registerResource(bytes, QStringLiteral("/fuzz"))) return;
    QStringList pictures;
    QFile sheet(QStringLiteral(":/fuzz/style.qss"));
    if (CheckSkinPictures(QStringLiteral(":/fuzz"), sheet.fileName(), &pictures, nullptr) &&
        sheet.open(QIODevice::ReadOnly) && sheet.size() <= kMaxSkinStyleSheetBytes &&
        CheckSkinStyleSheet(QString::fromUtf8(sheet.readAll()), pictures, nullptr)) {
        for (const QString& path : pictures) {
            QFile picture(path);
            if (picture.open(QIODevice::ReadOnly)) Decode(picture, path);
        }
    }
    QResource::unregisterResource(bytes, QStringLiteral("/fuzz"));
}

void Picture(QByteArray bytes, const char* suffix) {
    const QString name = QStringLiteral("picture.") + QLatin1String(suffix);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    qint64 pixels = 0;
    if (CheckSkinPicture(device, name, &pixels, nullptr)) Decode(device, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (input.startsWith("qres")) {
        Bundle(input);
        return 0;
    }
    if (input.isEmpty()) return 0;
    const QByteArray rest = input.mid(1);
    switch (input[0]) {
    case 's': CheckSkinStyleSheet(QString::fromUtf8(rest), SomePictures(), nullptr); break;
    case 'p': Picture(rest, "png"); break;
    case 'j': Picture(rest, "jpg"); break;
    case 'g': Picture(rest, "gif"); break;
    case 'b': Picture(rest, "bmp"); break;
    default: break;
    }
    return 0;
}
