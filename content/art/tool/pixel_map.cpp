/*
 * Turns a text grid into an indexed image. Each line that is not blank and does not start with ';'
 * becomes one row, after any trailing carriage return is dropped. In a row, '.' is transparent,
 * '#' is black and 'o' is white. Every row must be as wide as the first; a different width, any
 * other character, or no rows at all throws std::runtime_error naming the row and column, counted
 * from one.
 */
#include "content/art/tool/art_tools.h"

#include <stdexcept>

namespace kiwaro::art {

QImage ReadPixelMap(const QByteArray& text) {
    QList<QByteArray> rows;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(';')) continue;
        // Rows are counted after blank and ';' lines are skipped, so the row number in the message
        // is the position among kept rows, not the line of the text.
        if (!rows.isEmpty() && line.size() != rows.first().size()) {
            throw std::runtime_error("pixel map row " + std::to_string(rows.size() + 1) +
                                     " is " + std::to_string(line.size()) + " wide, not " +
                                     std::to_string(rows.first().size()));
        }
        rows.append(line);
    }
    if (rows.isEmpty()) throw std::runtime_error("the pixel map is empty");
    QImage image(int(rows.first().size()), int(rows.size()), QImage::Format_Indexed8);
    // Pixel values index this table: 0 is transparent, 1 black and 2 white, matching the cases
    // below.
    image.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < image.height(); ++y) {
        uchar* out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            switch (rows[y][x]) {
            case '.': out[x] = 0; break;
            case '#': out[x] = 1; break;
            case 'o': out[x] = 2; break;
            default:
                throw std::runtime_error("pixel map row " + std::to_string(y + 1) +
                                         " holds '" + rows[y][x] + "' at column " +
                                         std::to_string(x + 1));
            }
        }
    }
    return image;
}

}  // namespace kiwaro::art
