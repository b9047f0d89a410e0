// Makes fengche.swf: a pinwheel on its stick, 160 x 160 pixels, turning without end.
// The blades are one shape inside a sprite whose own timeline turns them 10 degrees a frame; the
// main timeline has a single frame, so the sprite simply goes round and round.
//   kiwaro_make_pinwheel <out.swf>
#include <QFile>
#include <QPointF>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/failure/failure.h"
#include "platform/swf/shape_builder.h"
#include "platform/swf/swf.h"

namespace {

using namespace kiwaro::swf;

constexpr std::int32_t kTwips = 20;
constexpr int kSize = 160;               // pixels
constexpr double kRadius = 58;           // blade tip from the hub, pixels
constexpr int kStepDegrees = 10;         // one frame's turn
constexpr std::uint16_t kFramesPerSecond = 24;
const QPointF kHub(80, 66);

std::int32_t Tw(double px) { return static_cast<std::int32_t>(std::lround(px * kTwips)); }

QPointF Polar(double degrees, double r) {
    const double a = degrees * std::numbers::pi / 180;
    return {r * std::sin(a), -r * std::cos(a)};  // 0 degrees points up; clockwise on screen
}

// Four blades around the origin, each a bright sail with a darker fold, and a hub.
DefineShape Blades(std::uint16_t id) {
    const Rgba bright[4] = {{239, 71, 111}, {255, 209, 102}, {6, 214, 160}, {17, 138, 178}};
    const Rgba fold[4] = {{186, 40, 80}, {230, 160, 40}, {4, 160, 118}, {10, 95, 130}};
    ShapeBuilder b;
    for (int i = 0; i < 4; ++i) {
        const double at = i * 90.0;
        const auto sail = b.AddFill(bright[i]);
        const auto shade = b.AddFill(fold[i]);
        // The sail: hub, out to the tip, a curved edge back towards the next blade's root. Its
        // points run clockwise on screen, so the fill lies on the right (fill1).
        const QPointF tip = Polar(at, kRadius);
        const QPointF outer = Polar(at + 62, kRadius * 0.62);
        const QPointF control = Polar(at + 38, kRadius * 1.02);
        b.SetStyle(0, sail, 0);
        b.MoveTo(0, 0);
        b.LineTo(Tw(tip.x()), Tw(tip.y()));
        b.CurveTo(Tw(control.x()), Tw(control.y()), Tw(outer.x()), Tw(outer.y()));
        b.LineTo(0, 0);
        // The fold: a narrow triangle on the other side of the tip's edge, clockwise too.
        const QPointF back = Polar(at - 24, kRadius * 0.55);
        b.SetStyle(0, shade, 0);
        b.MoveTo(0, 0);
        b.LineTo(Tw(back.x()), Tw(back.y()));
        b.LineTo(Tw(tip.x()), Tw(tip.y()));
        b.LineTo(0, 0);
    }
    // The hub: a white disc with a red pin, drawn as curves around the centre.
    auto disc = [&](double r, Rgba color) {
        const auto fill = b.AddFill(color);
        b.SetStyle(0, fill, 0);
        const int n = 8;
        const QPointF start = Polar(0, r);
        b.MoveTo(Tw(start.x()), Tw(start.y()));
        for (int k = 1; k <= n; ++k) {
            const QPointF c = Polar((k - 0.5) * 360.0 / n, r / std::cos(std::numbers::pi / n));
            const QPointF p = Polar(k * 360.0 / n, r);
            b.CurveTo(Tw(c.x()), Tw(c.y()), Tw(p.x()), Tw(p.y()));
        }
    };
    disc(7, {255, 255, 255});
    disc(3.5, {230, 57, 70});
    return b.Build(id);
}

// The stick, from below the hub to the bottom of the stage, with a rounded top.
DefineShape Stick(std::uint16_t id) {
    ShapeBuilder b;
    const auto wood = b.AddFill({168, 118, 72});
    b.SetStyle(0, wood, 0);
    const double x0 = kHub.x() - 3, x1 = kHub.x() + 3;
    b.MoveTo(Tw(x0), Tw(kHub.y()));
    b.CurveTo(Tw(kHub.x()), Tw(kHub.y() - 4), Tw(x1), Tw(kHub.y()));
    b.LineTo(Tw(x1), Tw(kSize - 2));
    b.LineTo(Tw(x0), Tw(kSize - 2));
    b.LineTo(Tw(x0), Tw(kHub.y()));
    return b.Build(id);
}

Movie Pinwheel() {
    Movie movie;
    movie.version = 5;
    movie.frame_size = {0, kSize * kTwips, 0, kSize * kTwips};
    movie.frame_rate = kFramesPerSecond * 256;
    movie.frame_count = 1;
    movie.tags.push_back(SetBackgroundColor{{255, 255, 255}});
    movie.tags.push_back(Stick(1));
    movie.tags.push_back(Blades(2));

    DefineSprite wheel;
    wheel.id = 3;
    for (int angle = 0; angle < 360; angle += kStepDegrees) {
        PlaceObject2 turn;
        turn.depth = 1;
        turn.move = angle != 0;
        if (angle == 0) turn.character_id = 2;
        turn.matrix = Matrix::RotateScale(angle, 1.0, 0, 0);
        wheel.tags.push_back(turn);
        wheel.tags.push_back(ShowFrame{});
    }
    wheel.frame_count = static_cast<std::uint16_t>(360 / kStepDegrees);
    movie.tags.push_back(wheel);

    PlaceObject2 stick;
    stick.depth = 1;
    stick.character_id = 1;
    stick.matrix = Matrix{};
    movie.tags.push_back(stick);
    PlaceObject2 place;
    place.depth = 2;
    place.character_id = 3;
    place.matrix = Matrix::Translate(Tw(kHub.x()), Tw(kHub.y()));
    movie.tags.push_back(place);
    movie.tags.push_back(ShowFrame{});
    return movie;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kiwaro_make_pinwheel <out.swf>\n");
        return 2;
    }
    try {
        const std::vector<std::byte> bytes = Write(Pinwheel(), true);
        QFile out(QString::fromLocal8Bit(argv[1]));
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            throw kiwaro::Failure(QStringLiteral("Cannot write %1").arg(out.fileName()));
        }
    } catch (const kiwaro::Failure& e) {
        std::fprintf(stderr, "kiwaro_make_pinwheel: %s\n", e.what());
        return 1;
    }
    return 0;
}
