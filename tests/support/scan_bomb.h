#pragma once
// A progressive JPEG of `picture` whose last scan is repeated until the file holds `scans`
// scans: a decoder walks the whole picture at every scan, however few bytes the scan holds.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace kiwaro::testing {

inline QByteArray ScanBomb(const QImage& picture, int scans) {
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(picture);
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const int written = static_cast<int>(jpeg.count("\xFF\xDA"));
    const QByteArray scan = jpeg.mid(last, end - last);
    return jpeg.left(end) + scan.repeated(std::max(0, scans - written)) + jpeg.mid(end);
}

}  // namespace kiwaro::testing
