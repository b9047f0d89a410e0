// Renders Kiwaro's pictures at build time:
//   kiwaro_art_render png SVG OUT.png WIDTHxHEIGHT
//   kiwaro_art_render gif SVG OUT.gif WIDTHxHEIGHT FRAMES DELAY_CS EDGE_PX
// Animations get a white sticker edge: the GIF's one-bit transparency then always cuts through
// white, so the pictures look clean on any background.
//   kiwaro_art_render pixels MAP.txt OUT.png
//   kiwaro_art_render raw SVG OUT.raw WIDTHxHEIGHT   (and pixels MAP OUT.raw)
//   kiwaro_art_render strip IN.gif OUT.raw FRAMES
// A raw picture holds its pixels as the screen takes them (art.h), for the pictures the windows
// show as soon as they open: read in place, without decoding. A strip holds an animation's frames
// as its GIF gives them, one below the other, so the program shows exactly what the GIF holds.
// The result is written beside OUT and renamed into place, so a failed run leaves no half file.
#include "content/art/art.h"
#include "content/art/tool/art_tools.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cstdio>
#include <stdexcept>

namespace {

using namespace kiwaro::art;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

QSize ParseSize(const QString& text) {
    const QStringList parts = text.split(u'x');
    bool okW = false, okH = false;
    const QSize size = parts.size() == 2 ? QSize(parts[0].toInt(&okW), parts[1].toInt(&okH)) : QSize();
    if (!okW || !okH || size.isEmpty()) throw std::runtime_error("bad size " + text.toStdString());
    return size;
}

int ParseCount(const QString& text, const char* what) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 1) throw std::runtime_error(std::string("bad ") + what + " " + text.toStdString());
    return n;
}

bool Opaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255) return false;
        }
    }
    return true;
}

void SavePng(const QImage& image, const QString& path) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    QImageWriter writer(&out, "png");
    if (!writer.write(image) || !out.commit()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + writer.errorString().toStdString());
    }
}

void SaveRaw(const QImage& image, const QString& path) {
    const QImage pixels = image.convertToFormat(Opaque(image) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    const auto header = RawPictureHeader(pixels);
    bool ok = out.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) == qint64(header.size());
    for (int y = 0; ok && y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const char*>(pixels.constScanLine(y));
        ok = out.write(row, qint64(pixels.width()) * 4) == qint64(pixels.width()) * 4;
    }
    if (!ok || !out.commit()) throw std::runtime_error("cannot write " + path.toStdString());
}

void Run(const QStringList& args) {
    const QString kind = args.value(1);
    if (kind == u"png" && args.size() == 5) {
        QImage image = RenderSvg(SvgForFrame(ReadAll(args[2]), 0), ParseSize(args[4]));
        if (Opaque(image)) image = image.convertToFormat(QImage::Format_RGB32);
        SavePng(image, args[3]);
    } else if (kind == u"gif" && args.size() == 8) {
        const QByteArray svg = ReadAll(args[2]);
        const QSize size = ParseSize(args[4]);
        std::vector<QImage> frames;
        const int edge = ParseCount(args[7], "edge width");
        const QRgb white = qRgb(255, 255, 255);
        for (int i = 0; i < ParseCount(args[5], "frame count"); ++i) {
            frames.push_back(WithStickerEdge(RenderSvg(SvgForFrame(svg, i), size), edge, white));
        }
        const QString temporary = args[3] + QStringLiteral(".part");
        WriteAnimatedGif(temporary, frames, ParseCount(args[6], "delay"), white);
        QFile::remove(args[3]);
        if (!QFile::rename(temporary, args[3])) throw std::runtime_error("cannot rename " + temporary.toStdString());
        // giflib creates its files readable by the owner only; pictures are for everyone.
        QFile::setPermissions(args[3], QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther);
    } else if (kind == u"raw" && args.size() == 5) {
        SaveRaw(RenderSvg(SvgForFrame(ReadAll(args[2]), 0), ParseSize(args[4])), args[3]);
    } else if (kind == u"strip" && args.size() == 5) {
        QImageReader reader(args[2], "gif");
        std::vector<QImage> frames;
        for (QImage frame; reader.read(&frame);) frames.push_back(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (int(frames.size()) != ParseCount(args[4], "frame count")) {
            throw std::runtime_error("cannot read the frames of " + args[2].toStdString());
        }
        const QSize size = frames.front().size();
        QImage strip(size.width(), size.height() * int(frames.size()), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&strip);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (frames[i].size() != size) throw std::runtime_error("frames of different sizes in " + args[2].toStdString());
            p.drawImage(0, size.height() * int(i), frames[i]);
        }
        p.end();
        SaveRaw(strip, args[3]);
    } else if (kind == u"pixels" && args.size() == 4) {
        const QImage image = ReadPixelMap(ReadAll(args[2]));
        if (args[3].endsWith(QStringLiteral(".raw"))) {
            SaveRaw(image, args[3]);
        } else {
            SavePng(image, args[3]);
        }
    } else {
        throw std::runtime_error("usage: png SVG OUT WxH | gif SVG OUT WxH FRAMES DELAY_CS EDGE_PX | pixels MAP OUT | raw SVG OUT WxH | strip GIF OUT FRAMES");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text in the pictures needs the font database, which needs a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        Run(app.arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kiwaro_art_render: %s\n", e.what());
        return 1;
    }
    return 0;
}
