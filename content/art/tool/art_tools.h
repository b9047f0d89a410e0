#pragma once
// The build-time picture tool: SVG frames, pixel maps and animated GIFs.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace kiwaro::art {

// The SVG as it looks in one frame of its animation. Elements may carry
//   data-frames="0 2"              shown only in the frames listed (counted from 0);
//   data-anim-NAME="v0;v1;v2"      attribute NAME takes value i in frame i (repeating).
// Every data-* attribute is left out of the result. Throws std::runtime_error on bad XML.
QByteArray SvgForFrame(const QByteArray& svg, int frame);

// The SVG's view box drawn to fill an image of the given size (premultiplied ARGB).
QImage RenderSvg(const QByteArray& svg, QSize size);

// A picture drawn pixel by pixel: one text row per pixel row, '.' transparent, '#' black,
// 'o' white; lines starting with ';' are remarks. Every row must be as wide as the first.
QImage ReadPixelMap(const QByteArray& text);

// The picture with a rim of `width` pixels in `colour` around everything it covers, like a
// sticker cut out with a margin; soft where the picture is soft.
QImage WithStickerEdge(const QImage& image, int width, QRgb colour);

// An endlessly repeating GIF: every frame is a full picture shown for delayCs hundredths of a
// second. Pixels less than half covered become transparent; the others are laid on `matte` so
// their soft edges blend towards it. All frames share one palette, so colours never flicker.
void WriteAnimatedGif(const QString& path, const std::vector<QImage>& frames, int delayCs,
                      QRgb matte);

}  // namespace kiwaro::art
