/*
 * Writes looping animated GIFs from frames of one size. Each frame is first flattened onto the
 * matte, and pixels under half coverage become a transparent marker. The opaque colours of every
 * frame are counted in one histogram, and median cut reduces it to a single shared palette: 256
 * entries, or 255 when one index must stay transparent. Each pixel then maps to its nearest
 * palette entry through a cache kept across frames. giflib writes the screen description, a
 * looping application block and, for each frame, a control block, an image description and its
 * indexed rows.
 */
#include "content/art/tool/art_tools.h"

#include <gif_lib.h>

#include <QHash>
#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace kiwaro::art {
namespace {

constexpr int kPaletteSize = 256;

// A distinct colour together with the number of pixels that have it across all frames.
struct Weighted {
    QRgb colour;
    qint64 count;
};

// A box of colours for median cut, split where its weighted variance is largest.
struct Box {
    std::vector<Weighted> colours;
    double error = 0;  // weighted sum of squared distances from the mean
    int axis = 0;      // the channel with the largest spread

    // Computes each channel's weighted variance sum as sum2 - sum*sum/n. For example, counts 1 and
    // 1 at red 0 and red 100 give 10000 - 100*100/2 = 5000.
    void Measure() {
        std::array<double, 3> sum{}, sum2{};
        double n = 0;
        for (const Weighted& w : colours) {
            const std::array<double, 3> c{double(qRed(w.colour)), double(qGreen(w.colour)),
                                          double(qBlue(w.colour))};
            for (int k = 0; k < 3; ++k) {
                sum[k] += c[k] * w.count;
                sum2[k] += c[k] * c[k] * w.count;
            }
            n += w.count;
        }
        error = 0;
        double widest = -1;
        for (int k = 0; k < 3; ++k) {
            const double e = sum2[k] - sum[k] * sum[k] / n;
            error += e;
            if (e > widest) {
                widest = e;
                axis = k;
            }
        }
        // A one-colour box cannot be split. Setting its error to zero means it is never chosen,
        // and once every box is at zero, splitting stops.
        if (colours.size() < 2) error = 0;
    }

    QRgb Mean() const {
        std::array<double, 3> sum{};
        double n = 0;
        for (const Weighted& w : colours) {
            sum[0] += qRed(w.colour) * double(w.count);
            sum[1] += qGreen(w.colour) * double(w.count);
            sum[2] += qBlue(w.colour) * double(w.count);
            n += w.count;
        }
        // Adding 0.5 before truncation rounds to the nearest value, so 127.5 becomes 128.
        return qRgb(int(sum[0] / n + 0.5), int(sum[1] / n + 0.5), int(sum[2] / n + 0.5));
    }
};

int Channel(QRgb c, int axis) { return axis == 0 ? qRed(c) : axis == 1 ? qGreen(c) : qBlue(c); }

// Up to `size` colours that stand for the histogram; exact when it holds no more than that.
std::vector<QRgb> MakePalette(const QHash<QRgb, qint64>& histogram, int size) {
    std::vector<Weighted> all;
    for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) all.push_back({it.key(), it.value()});
    // Sorting by colour value makes the palette independent of the hash's iteration order.
    std::sort(all.begin(), all.end(), [](const Weighted& a, const Weighted& b) { return a.colour < b.colour; });
    if (int(all.size()) <= size) {
        std::vector<QRgb> exact;
        for (const Weighted& w : all) exact.push_back(w.colour);
        return exact;
    }
    std::vector<Box> boxes(1);
    boxes[0].colours = std::move(all);
    boxes[0].Measure();
    while (int(boxes.size()) < size) {
        auto worst = std::max_element(boxes.begin(), boxes.end(),
                                      [](const Box& a, const Box& b) { return a.error < b.error; });
        // When every box holds one colour, the palette stops short of `size`.
        if (worst->error <= 0) break;
        const int axis = worst->axis;
        std::vector<Weighted>& c = worst->colours;
        std::sort(c.begin(), c.end(), [axis](const Weighted& a, const Weighted& b) {
            const int ca = Channel(a.colour, axis), cb = Channel(b.colour, axis);
            // Ties on the channel are broken by colour, so the split is reproducible.
            return ca != cb ? ca < cb : a.colour < b.colour;
        });
        qint64 total = 0;
        for (const Weighted& w : c) total += w.count;
        qint64 running = 0;
        // Starting at 1 and stopping at size - 1 keeps both halves non-empty. The cut falls where
        // the lower part first holds half the weight. For example, counts 1, 1 and 6 (total 8)
        // give cut = 2, so the box splits into {1, 1} and {6}.
        size_t cut = 1;
        for (; cut < c.size() - 1; ++cut) {
            running += c[cut - 1].count;
            if (running * 2 >= total) break;
        }
        Box upper;
        upper.colours.assign(c.begin() + qsizetype(cut), c.end());
        c.erase(c.begin() + qsizetype(cut), c.end());
        worst->Measure();
        upper.Measure();
        boxes.push_back(std::move(upper));
    }
    std::vector<QRgb> palette;
    for (const Box& b : boxes) palette.push_back(b.Mean());
    return palette;
}

// Returns the entry at the smallest squared RGB distance, and the first one wins a tie.
int Nearest(const std::vector<QRgb>& palette, QRgb c) {
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < int(palette.size()); ++i) {
        const int dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                  db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The frame as opaque colours laid on the matte, with 0 marking a transparent pixel.
std::vector<QRgb> Flatten(const QImage& frame, QRgb matte, bool& anyTransparent) {
    // In premultiplied form the channels are already scaled by alpha, so only the matte's share is
    // added.
    const QImage src = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> out;
    out.reserve(size_t(src.width()) * size_t(src.height()));
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = row[x];
            const int a = qAlpha(p);
            // Pixels under half coverage become the marker 0. Opaque outputs carry alpha 255 and
            // so can never equal it.
            if (a < 128) {
                out.push_back(0);
                anyTransparent = true;
                continue;
            }
            // Adds the matte in the proportion the pixel leaves uncovered. For example, alpha 128,
            // premultiplied red 128 and matte red 255 give 128 + 127*255/255 = 255.
            auto lay = [a](int premultiplied, int m) { return premultiplied + (255 - a) * m / 255; };
            out.push_back(qRgba(lay(qRed(p), qRed(matte)), lay(qGreen(p), qGreen(matte)),
                                lay(qBlue(p), qBlue(matte)), 255));
        }
    }
    return out;
}

// Closes the file if an exception leaves WriteAnimatedGif early, and ignores the close's own
// error.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// Turns a GIF_ERROR result into an exception that names the step and giflib's reason.
void Check(int result, GifFileType* gif, const char* step) {
    if (result == GIF_ERROR) {
        const char* why = GifErrorString(gif->Error);
        throw std::runtime_error(std::string("GIF ") + step + ": " + (why ? why : "failed"));
    }
}

}  // namespace

void WriteAnimatedGif(const QString& path, const std::vector<QImage>& frames, int delayCs,
                      QRgb matte) {
    if (frames.empty()) throw std::runtime_error("an animation needs at least one frame");
    const QSize size = frames.front().size();
    bool anyTransparent = false;
    std::vector<std::vector<QRgb>> flat;
    QHash<QRgb, qint64> histogram;
    for (const QImage& f : frames) {
        if (f.size() != size) throw std::runtime_error("the frames differ in size");
        flat.push_back(Flatten(f, matte, anyTransparent));
        for (QRgb p : flat.back()) {
            // Transparent markers stay out of the histogram, so they never take a palette entry.
            if (p != 0) ++histogram[p];
        }
    }
    // The last index is kept for transparency, and the palette is built with one entry fewer so it
    // never uses that index.
    const int transparentIndex = anyTransparent ? kPaletteSize - 1 : NO_TRANSPARENT_COLOR;
    std::vector<QRgb> palette = MakePalette(histogram, anyTransparent ? kPaletteSize - 1 : kPaletteSize);
    // Frames with no opaque pixel leave the histogram empty. The matte then gives the palette its
    // single entry.
    if (palette.empty()) palette.push_back(matte);

    // Entries past the palette stay black. The map always has 256 entries, since GIF colour tables
    // have power-of-two sizes.
    std::array<GifColorType, kPaletteSize> colours{};
    for (size_t i = 0; i < palette.size(); ++i) {
        colours[i] = {GifByteType(qRed(palette[i])), GifByteType(qGreen(palette[i])),
                      GifByteType(qBlue(palette[i]))};
    }
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(kPaletteSize, colours.data()), GifFreeMapObject);
    if (!map) throw std::runtime_error("GIF: out of memory");

    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpenFileName(path.toLocal8Bit().constData(), false, &error));
    if (!gif) {
        const char* why = GifErrorString(error);
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + (why ? why : "failed"));
    }
    EGifSetGifVersion(gif.get(), true);
    // Sets the colour resolution to 8 bits and the background index to 0, with the palette as the
    // global map.
    Check(EGifPutScreenDesc(gif.get(), size.width(), size.height(), 8, 0, map.get()), gif.get(), "screen");

    // The application block that makes browsers and players repeat the animation for ever.
    GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // This is sub-block 1 with a little-endian loop count of 0, and a count of 0 means repeat
    // without end.
    GifByteType repeatAlways[] = {1, 0, 0};
    Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif.get(), "loop");
    Check(EGifPutExtensionBlock(gif.get(), sizeof netscape, netscape), gif.get(), "loop");
    Check(EGifPutExtensionBlock(gif.get(), sizeof repeatAlways, repeatAlways), gif.get(), "loop");
    Check(EGifPutExtensionTrailer(gif.get()), gif.get(), "loop");

    // The cache persists across frames, so each colour's nearest entry is searched only once.
    QHash<QRgb, GifByteType> lookup;
    std::vector<GifByteType> row(size_t(size.width()));
    for (const std::vector<QRgb>& pixels : flat) {
        // Each frame clears to transparent before the next, so no frame shows through another.
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_BACKGROUND;
        control.UserInputFlag = false;
        control.DelayTime = delayCs;
        control.TransparentColor = transparentIndex;
        GifByteType block[4];
        EGifGCBToExtension(&control, block);
        Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, block), gif.get(), "frame");
        // Each frame covers the whole screen, is not interlaced and uses the global palette.
        Check(EGifPutImageDesc(gif.get(), 0, 0, size.width(), size.height(), false, nullptr),
              gif.get(), "frame");
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = pixels[size_t(y) * size_t(size.width()) + size_t(x)];
                // The marker appears only when some pixel was transparent, so transparentIndex is
                // then a real index.
                if (p == 0) {
                    row[size_t(x)] = GifByteType(transparentIndex);
                    continue;
                }
                auto found = lookup.find(p);
                if (found == lookup.end()) found = lookup.insert(p, GifByteType(Nearest(palette, p)));
                row[size_t(x)] = *found;
            }
            Check(EGifPutLine(gif.get(), row.data(), size.width()), gif.get(), "pixels");
        }
    }
    int closeError = 0;
    // The pointer is released first so that GifCloser does not close the file a second time. The
    // close finishes writing the file and reports any failure.
    if (EGifCloseFile(gif.release(), &closeError) == GIF_ERROR) {
        const char* why = GifErrorString(closeError);
        throw std::runtime_error("cannot finish " + path.toStdString() + ": " + (why ? why : "failed"));
    }
}

}  // namespace kiwaro::art
