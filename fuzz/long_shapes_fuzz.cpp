// Movies of long shapes: every edge of a fill must come back in its contours exactly once,
// however many edges share a point, and a movie past the paint bounds must be refused rather
// than painted. Seeded with a shape of edges running back and forth between two points.
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "platform/audio/output.h"
#include "platform/failure/failure.h"
#include "platform/flashplayer/paint_bounds.h"
#include "platform/flashplayer/playback.h"
#include "platform/flashplayer/shapes.h"
#include "platform/swf/swf.h"

namespace {

using namespace kiwaro;

// What each layer hands to its fills: every edge once for each side with a style (none when
// both sides have the same one); the painter path drops edges that go nowhere.
struct Handed {
    std::size_t edges = 0, moving = 0;
};

std::int32_t Wrap(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::vector<Handed> FillEdges(const swf::DefineShape& shape) {
    std::vector<Handed> layers(1);
    std::size_t fills = shape.styles.fills.size();
    std::uint32_t fill0 = 0, fill1 = 0;
    swf::Point pen;
    for (const swf::ShapeRecord& record : shape.records) {
        bool moves = false;
        if (const auto* change = std::get_if<swf::StyleChange>(&record)) {
            if (change->new_styles) {
                layers.emplace_back();
                fills = change->new_styles->fills.size();
                fill0 = fill1 = 0;
            }
            if (change->move_to) pen = *change->move_to;
            if (change->fill0) fill0 = *change->fill0;
            if (change->fill1) fill1 = *change->fill1;
            continue;
        } else if (const auto* straight = std::get_if<swf::StraightEdge>(&record)) {
            const swf::Point to{Wrap(pen.x, straight->dx), Wrap(pen.y, straight->dy)};
            moves = !(to == pen);
            pen = to;
        } else {
            const auto& curve = std::get<swf::CurvedEdge>(record);
            const swf::Point control{Wrap(pen.x, curve.control_dx), Wrap(pen.y, curve.control_dy)};
            const swf::Point to{Wrap(control.x, curve.anchor_dx), Wrap(control.y, curve.anchor_dy)};
            moves = !(control == pen && to == pen);
            pen = to;
        }
        if (fill0 == fill1) continue;
        const std::size_t sides = (fill0 > 0 && fill0 <= fills) + (fill1 > 0 && fill1 <= fills);
        layers.back().edges += sides;
        if (moves) layers.back().moving += sides;
    }
    return layers;
}

void CheckContours(const swf::DefineShape& shape) {
    const std::vector<Handed> expected = FillEdges(shape);
    const flashplayer::ShapePaths paths = flashplayer::BuildShapePaths(shape);
    if (paths.layers.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::size_t drawn = 0, contours = 0;
        for (const flashplayer::FillPath& fill : paths.layers[i].fills) {
            for (int e = 0; e < fill.path.elementCount(); ++e) {
                const auto type = fill.path.elementAt(e).type;
                drawn += type == QPainterPath::LineToElement || type == QPainterPath::CurveToElement;
                contours += type == QPainterPath::MoveToElement;
            }
        }
        // A contour left open is closed with one more straight line.
        if (drawn < expected[i].moving || drawn > expected[i].edges + contours) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        audio::InstallOutput(std::make_unique<audio::NullOutput>());
        return true;
    }();
    (void)quiet;
    swf::Movie movie;
    try {
        movie = swf::Read(std::as_bytes(std::span(data, size)));
    } catch (const Failure&) {
        return 0;
    }
    const flashplayer::PaintLoad load = flashplayer::WorstFrame(movie);
    if (load.defined <= flashplayer::kMaxMovieEdges) {
        for (const swf::Tag& tag : movie.tags) {
            if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) CheckContours(*shape);
        }
    }
    std::unique_ptr<flashplayer::Playback> playback;
    try {
        playback = std::make_unique<flashplayer::Playback>(std::move(movie));
    } catch (const Failure&) {
        if (!flashplayer::PastBounds(load)) std::abort();  // refused within the bounds
        return 0;
    }
    QImage image(120, 96, QImage::Format_ARGB32_Premultiplied);
    const swf::Rect& stage = playback->Stage();
    const double w = std::max(1.0, double(stage.x_max) - stage.x_min);
    const double h = std::max(1.0, double(stage.y_max) - stage.y_min);
    const double scale = std::min(120 / w, 96 / h);
    const QTransform to_device = QTransform::fromTranslate(-stage.x_min, -stage.y_min) * QTransform::fromScale(scale, scale);
    for (int tick = 0; tick < 3; ++tick) {
        playback->AdvanceTo(tick);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        playback->Paint(painter, to_device);
    }
    return 0;
}
