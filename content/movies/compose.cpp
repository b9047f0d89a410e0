#include "content/movies/compose.h"

#include <QPainterPathStroker>
#include <QLineF>
#include <cmath>

#include "content/movies/outline.h"
#include "platform/failure/failure.h"
#include "platform/swf/shape_builder.h"

namespace kiwaro::movies {
namespace {

constexpr double kTwips = 20.0;
constexpr int kFramesPerSecond = 12;

// Colours: warm cards on the landscape, a red grid, dark strokes, a coral pen.
constexpr swf::Rgba kCard{255, 251, 239};
constexpr swf::Rgba kGridCardEdge{244, 162, 97};
constexpr swf::Rgba kInfoCardEdge{42, 157, 143};
constexpr swf::Rgba kGridLine{230, 57, 70};
constexpr swf::Rgba kGuide{243, 165, 172};
constexpr swf::Rgba kInk{43, 45, 66};
constexpr swf::Rgba kPen{255, 99, 56};
constexpr swf::Rgba kPale{221, 215, 206};
constexpr swf::Rgba kReading{29, 111, 184};
constexpr swf::Rgba kWordPinyin{90, 98, 112};

const QRectF kGridCard(64, 10, 288, 288);
const QRectF kGrid(73, 19, 270, 270);
const QRectF kInfoCard(362, 10, 128, 288);

// Depths: the still picture at the bottom, the pale strokes above it, then each stroke's mask
// and the stroke it reveals.
constexpr std::uint16_t kPaleDepth = 100;
constexpr std::uint16_t kStrokeDepth = 300;

// Pen speed in data units a frame, and the width of the mask that follows the median.
constexpr double kPenSpeed = 100.0;
constexpr double kMaskWidth = 190.0;

QTransform PixelsToTwips() { return QTransform::fromScale(kTwips, kTwips); }

swf::ColorTransform Paint(swf::Rgba c) {
    swf::ColorTransform t;
    t.has_mult = true;
    t.mult_r = t.mult_g = t.mult_b = 0;
    t.has_add = true;
    t.add_r = c.r;
    t.add_g = c.g;
    t.add_b = c.b;
    return t;
}

class Timeline {
public:
    explicit Timeline(swf::Movie& movie) : movie_(movie) {}
    std::uint16_t NextId() { return ++lastId_; }
    void Add(swf::Tag tag) { movie_.tags.push_back(std::move(tag)); }
    void Place(std::uint16_t depth, std::uint16_t id, std::optional<swf::ColorTransform> cx = {},
               std::optional<std::uint16_t> clip = {}) {
        swf::PlaceObject2 p;
        p.depth = depth;
        p.character_id = id;
        p.matrix = swf::Matrix{};
        p.color_transform = cx;
        p.clip_depth = clip;
        Add(p);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Add(swf::ShowFrame{});
        frames_ += n;
    }
    int frames() const { return frames_; }

private:
    swf::Movie& movie_;
    std::uint16_t lastId_ = 0;
    int frames_ = 0;
};

QPainterPath RoundedRing(const QRectF& r, double radius, double width) {
    QPainterPath outer, inner;
    outer.addRoundedRect(r, radius, radius);
    inner.addRoundedRect(r.adjusted(width, width, -width, -width), radius - width, radius - width);
    return outer.subtracted(inner);
}

QPainterPath Rounded(const QRectF& r, double radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}

// A dashed guide line as small filled bars.
void AddDashes(QPainterPath& out, QPointF a, QPointF b, double width, double dash, double gap) {
    const QLineF line(a, b);
    const double length = line.length();
    const QPointF along = (b - a) / length;
    const QPointF across(-along.y() * width / 2, along.x() * width / 2);
    for (double at = gap / 2; at < length; at += dash + gap) {
        const QPointF s = a + along * at;
        const QPointF e = a + along * std::min(at + dash, length);
        out.addPolygon(QPolygonF({s + across, e + across, e - across, s - across, s + across}));
        out.closeSubpath();
    }
}

swf::DefineShape FilledShape(std::uint16_t id, const QPainterPath& path, const QTransform& toTwips, swf::Rgba color) {
    swf::ShapeBuilder b;
    const auto fill = b.AddFill(color);
    AddFilledPath(b, path, toTwips, fill);
    return b.Build(id);
}

struct Run {
    const QRawFont* font;
    QString text;
    swf::Rgba color;
};

double RunWidth(const Run& r) {
    double w = 0;
    const auto glyphs = r.font->glyphIndexesForString(r.text);
    for (const QPointF& a : r.font->advancesForGlyphIndexes(glyphs)) w += a.x();
    return w;
}

// Text as glyph outlines, its baseline centred on `centre` at the given pixel size.
swf::DefineShape TextShape(std::uint16_t id, std::vector<Run> runs, QPointF centre) {
    double width = 0;
    for (const Run& r : runs) width += RunWidth(r);
    swf::ShapeBuilder b;
    double x = centre.x() - width / 2;
    for (const Run& r : runs) {
        const auto fill = b.AddFill(r.color);
        const auto glyphs = r.font->glyphIndexesForString(r.text);
        const auto advances = r.font->advancesForGlyphIndexes(glyphs);
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            if (glyphs[g] == 0) throw Failure(QStringLiteral("The font %1 has no glyph for \"%2\"").arg(r.font->familyName(), r.text));
            QPainterPath glyph = r.font->pathForGlyph(glyphs[g]);
            glyph.setFillRule(Qt::WindingFill);  // TrueType outlines fill by non-zero winding
            AddFilledPath(b, glyph, QTransform::fromTranslate(x, centre.y()) * PixelsToTwips(), fill);
            x += advances[g].x();
        }
    }
    return b.Build(id);
}

// Shrinks the font until the text fits the width.
QRawFont Fitted(const QRawFont& font, double pixelSize, const QString& text, double width) {
    QRawFont f = font;
    f.setPixelSize(pixelSize);
    const double w = RunWidth({&f, text, {}});
    if (w > width) f.setPixelSize(std::floor(pixelSize * width / w));
    return f;
}

double Length(const std::vector<QPointF>& points) {
    double l = 0;
    for (std::size_t i = 1; i < points.size(); ++i) l += QLineF(points[i - 1], points[i]).length();
    return l;
}

// The median lengthened a little at both ends, so the mask covers the stroke's tips.
std::vector<QPointF> PenPath(const std::vector<QPointF>& median) {
    std::vector<QPointF> p = median;
    auto extend = [](QPointF from, QPointF to, double by) {
        QLineF l(from, to);
        if (l.length() < 1e-6) return to;
        l.setLength(l.length() + by);
        return l.p2();
    };
    p.front() = extend(median[1], median[0], 30);
    p.back() = extend(median[median.size() - 2], median.back(), 30);
    return p;
}

// The path with each curve replaced by chords. The stroker draws the band's round caps and
// joins as curves of at most a quarter circle: six chords stay within 0.9 units of such an arc of
// the band (a fifth of a stage pixel), and the mask shows only where it cuts the stroke.
QPainterPath Chords(const QPainterPath& path) {
    constexpr int kChords = 6;
    QPainterPath flat;
    flat.setFillRule(path.fillRule());  // the stroker's winding fill: where the band overlaps itself is inside
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            flat.moveTo(e);
        } else if (e.isLineTo()) {
            flat.lineTo(e);
        } else if (e.isCurveTo()) {
            const QPointF p0 = flat.currentPosition(), c1 = e, c2 = path.elementAt(i + 1), p3 = path.elementAt(i + 2);
            for (int k = 1; k <= kChords; ++k) {
                const double t = double(k) / kChords, u = 1 - t;
                flat.lineTo(u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3);
            }
            i += 2;
        }
    }
    return flat;
}

// The stretch of the pen path that the pen has covered after `distance` units, as a thick band.
QPainterPath MaskBand(const std::vector<QPointF>& pen, double distance) {
    QPainterPath line(pen[0]);
    double left = distance;
    for (std::size_t i = 1; i < pen.size() && left > 0; ++i) {
        QLineF seg(pen[i - 1], pen[i]);
        if (seg.length() <= left) {
            line.lineTo(pen[i]);
            left -= seg.length();
        } else {
            line.lineTo(seg.pointAt(left / seg.length()));
            left = 0;
        }
    }
    if (line.elementCount() == 1) line.lineTo(pen[0] + QPointF(0.01, 0));
    QPainterPathStroker stroker;
    stroker.setWidth(kMaskWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCurveThreshold(2.0);
    // The band's outline crosses itself at every bend; merging it is the costly step, and it is
    // several times quicker on chords than on the stroker's arcs.
    return Chords(stroker.createStroke(line)).simplified();
}

// The cards, the grid and the rule under the reading: the same in every movie, so made once.
struct Background {
    std::vector<swf::DefineShape> below;  // under the reading
    swf::DefineShape rule;                // between the reading and the words
};

const Background& TheBackground() {
    static const Background made = [] {
        const QTransform px = PixelsToTwips();
        Background b;
        b.below.push_back(FilledShape(0, Rounded(kGridCard, 16), px, kCard));
        b.below.push_back(FilledShape(0, RoundedRing(kGridCard, 16, 4), px, kGridCardEdge));
        b.below.push_back(FilledShape(0, Rounded(kInfoCard, 16), px, kCard));
        b.below.push_back(FilledShape(0, RoundedRing(kInfoCard, 16, 4), px, kInfoCardEdge));

        // 米字格: a solid frame, dashed middle lines and diagonals.
        QPainterPath guides;
        guides.setFillRule(Qt::WindingFill);  // the guides cross at the centre
        const QPointF c = kGrid.center();
        AddDashes(guides, {kGrid.left(), c.y()}, {kGrid.right(), c.y()}, 1.6, 7, 5);
        AddDashes(guides, {c.x(), kGrid.top()}, {c.x(), kGrid.bottom()}, 1.6, 7, 5);
        AddDashes(guides, kGrid.topLeft(), kGrid.bottomRight(), 1.3, 7, 6);
        AddDashes(guides, kGrid.topRight(), kGrid.bottomLeft(), 1.3, 7, 6);
        b.below.push_back(FilledShape(0, guides, px, kGuide));
        QPainterPath frame;
        frame.addRect(kGrid);
        frame = frame.subtracted([&] { QPainterPath in; in.addRect(kGrid.adjusted(2.5, 2.5, -2.5, -2.5)); return in; }());
        b.below.push_back(FilledShape(0, frame, px, kGridLine));

        QPainterPath rule;
        AddDashes(rule, {kInfoCard.left() + 16, 98}, {kInfoCard.right() - 16, 98}, 2.5, 4, 4);
        b.rule = FilledShape(0, rule, px, kInfoCardEdge);
        return b;
    }();
    return made;
}

void AddStillPicture(Timeline& t, const CharacterLine& line, const Fonts& fonts) {
    std::uint16_t depth = 1;
    auto put = [&](swf::DefineShape shape) {
        const auto id = shape.id;
        t.Add(std::move(shape));
        t.Place(depth++, id);
    };
    auto copy = [&](const swf::DefineShape& shape) {
        swf::DefineShape s = shape;
        s.id = t.NextId();
        put(std::move(s));
    };
    const Background& background = TheBackground();
    for (const swf::DefineShape& shape : background.below) copy(shape);

    const double innerWidth = kInfoCard.width() - 18;
    const double mid = kInfoCard.center().x();
    const QRawFont reading = Fitted(fonts.reading, 46, line.reading, innerWidth);
    put(TextShape(t.NextId(), {{&reading, line.reading, kReading}}, {mid, 72}));

    copy(background.rule);

    double top = 112;
    for (const ExampleWord& w : line.words) {
        const QRawFont hanzi = Fitted(fonts.hanzi, 40, w.word, innerWidth);
        std::vector<Run> runs;
        for (const uint cp : w.word.toUcs4()) {
            const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
            runs.push_back({&hanzi, ch, ch == line.character ? kPen : kInk});
        }
        put(TextShape(t.NextId(), runs, {mid, top + hanzi.pixelSize() * 0.86}));
        const QRawFont pinyin = Fitted(fonts.pinyin, 17, w.pinyin, innerWidth);
        put(TextShape(t.NextId(), {{&pinyin, w.pinyin, kWordPinyin}}, {mid, top + 40 + 24}));
        top += 88;
    }
}

}  // namespace

QRectF CharacterBox() {
    const double margin = kGrid.width() * 0.04;
    return kGrid.adjusted(margin, margin, -margin, -margin);
}

QTransform UnitsToTwips() {
    const QRectF box = CharacterBox();
    const double s = box.width() / 1024.0;
    return QTransform(s, 0, 0, s, box.left(), box.top()) * PixelsToTwips();
}

swf::Movie ComposeMovie(const CharacterLine& line, const std::vector<Stroke>& strokes, const Fonts& fonts,
                        swf::DefineSound voice) {
    if (strokes.size() > 99) throw Failure(QStringLiteral("%1 has too many strokes").arg(line.character));
    swf::Movie movie;
    movie.version = 5;
    movie.frame_size = {0, 10000, 0, 8000};
    movie.frame_rate = kFramesPerSecond * 256;
    Timeline t(movie);
    t.Add(swf::SetBackgroundColor{{255, 255, 255}});

    voice.id = t.NextId();
    const auto soundId = voice.id;
    t.Add(std::move(voice));
    swf::StartSound start;
    start.sound_id = soundId;
    start.no_multiple = true;
    t.Add(start);

    AddStillPicture(t, line, fonts);

    const QTransform units = UnitsToTwips();
    std::vector<std::uint16_t> strokeIds;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        strokeIds.push_back(t.NextId());
        t.Add(FilledShape(strokeIds.back(), strokes[i].outline, units, kInk));
        t.Place(static_cast<std::uint16_t>(kPaleDepth + i), strokeIds.back(), Paint(kPale));
    }
    t.Frames(6);

    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const auto maskDepth = static_cast<std::uint16_t>(kStrokeDepth + 2 * i);
        const auto strokeDepth = static_cast<std::uint16_t>(maskDepth + 1);
        const std::vector<QPointF> pen = PenPath(strokes[i].median);
        const double length = Length(pen);
        const int steps = std::clamp(static_cast<int>(std::ceil(length / kPenSpeed)), 2, 10);
        for (int k = 1; k <= steps; ++k) {
            const auto maskId = t.NextId();
            t.Add(FilledShape(maskId, MaskBand(pen, length * k / steps), units, kInk));
            if (k == 1) {
                t.Place(maskDepth, maskId, {}, strokeDepth);
                t.Place(strokeDepth, strokeIds[i], Paint(kPen));
            } else {
                swf::PlaceObject2 move;
                move.depth = maskDepth;
                move.move = true;
                move.character_id = maskId;
                t.Add(move);
            }
            t.Frames(1);
        }
        t.Frames(1);
        // Done: the mask and the pale copy go, the stroke takes its ink colour.
        t.Add(swf::RemoveObject2{maskDepth});
        t.Add(swf::RemoveObject2{static_cast<std::uint16_t>(kPaleDepth + i)});
        swf::PlaceObject2 ink;
        ink.depth = strokeDepth;
        ink.move = true;
        ink.color_transform = swf::ColorTransform{};
        t.Add(ink);
        t.Frames(2);
    }
    t.Frames(3 * kFramesPerSecond);
    movie.frame_count = static_cast<std::uint16_t>(t.frames());
    return movie;
}

}  // namespace kiwaro::movies
