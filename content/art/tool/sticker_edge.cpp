#include "content/art/tool/art_tools.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kiwaro::art {

QImage WithStickerEdge(const QImage& image, int width, QRgb colour) {
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage rim(src.size(), QImage::Format_ARGB32_Premultiplied);
    rim.fill(Qt::transparent);
    // Each rim pixel is as opaque as the most opaque picture pixel within reach, fading over
    // the last pixel of the reach so the rim's own edge stays smooth.
    for (int y = 0; y < src.height(); ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(rim.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            double cover = 0;
            for (int dy = -width - 1; dy <= width + 1 && cover < 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= src.height()) continue;
                const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(yy));
                for (int dx = -width - 1; dx <= width + 1; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= src.width()) continue;
                    const double reach = std::clamp(width + 1.0 - std::hypot(dx, dy), 0.0, 1.0);
                    cover = std::max(cover, reach * qAlpha(row[xx]) / 255.0);
                }
            }
            const int a = int(cover * 255 + 0.5);
            out[x] = qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), a));
        }
    }
    QPainter painter(&rim);
    painter.drawImage(0, 0, src);
    painter.end();
    return rim;
}

}  // namespace kiwaro::art
