// Movies built from the fuzzer's bytes out of the pieces that cost the most, in amounts around
// the player's bounds: long stars, wide strokes, full-stage fills scaled up, nested masks,
// sprites in sprites, ids defined twice, sounds defined and started. The player must refuse
// exactly the movies whose count is past a bound, and what it then paints must stay within the
// count: no more path elements than the edges counted allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <cstdlib>

#include "platform/audio/output.h"
#include "platform/failure/failure.h"
#include "platform/flashplayer/paint_bounds.h"
#include "platform/flashplayer/playback.h"
#include "platform/swf/swf.h"
#include "tests/support/crafted_movies.h"

namespace {

using namespace kiwaro;

// Counts what the player asks a painter to do.
class CountingEngine : public QPaintEngine {
public:
    CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPath(const QPainterPath& path) override { elements += static_cast<std::uint64_t>(path.elementCount()); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int count, PolygonDrawMode) override { elements += static_cast<std::uint64_t>(count); }
    Type type() const override { return QPaintEngine::User; }

    std::uint64_t elements = 0;
};

class CountingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable CountingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return 120;
            case PdmHeight: return 96;
            case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
            case PdmDepth: return 32;
            case PdmNumColors: return 0;
            default: return 100;
        }
    }
};

// A count near `bound`: mostly just under or just over it, sometimes anywhere up to twice it.
int Near(FuzzedDataProvider& in, std::uint64_t bound) {
    const int b = static_cast<int>(bound);
    return in.ConsumeBool() ? b + in.ConsumeIntegralInRange(-2, 2) : in.ConsumeIntegralInRange(0, 2 * b);
}

swf::Matrix Scale(FuzzedDataProvider& in) {
    return swf::Matrix::RotateScale(in.ConsumeIntegralInRange(0, 359), in.ConsumeFloatingPointInRange(0.0, 40.0),
                                    in.ConsumeIntegralInRange(-4000, 4000), in.ConsumeIntegralInRange(-4000, 4000));
}

swf::Movie Build(FuzzedDataProvider& in) {
    std::vector<swf::Tag> tags;
    const int shapes = in.ConsumeIntegralInRange(1, 6);
    for (int i = 0; i < shapes; ++i) {
        const auto id = static_cast<std::uint16_t>(in.ConsumeIntegralInRange(1, 8));  // ids may repeat
        switch (in.ConsumeIntegralInRange(0, 2)) {
            case 0: tags.push_back(testing::Star(id, std::max(4, Near(in, flashplayer::kMaxFrameEdges) / 8))); break;
            case 1:
                tags.push_back(testing::WideStrokes(id, in.ConsumeIntegralInRange(1, 3000),
                                                    in.ConsumeIntegralInRange<std::uint16_t>(0, 4000)));
                break;
            default: tags.push_back(testing::FullStage(id)); break;
        }
    }
    if (in.ConsumeBool()) {
        const int sounds = Near(in, flashplayer::kMaxMovieSounds);
        const int started = std::min(sounds, Near(in, flashplayer::kMaxFrameSounds));
        swf::Movie noisy = testing::ManySounds(sounds, started);
        noisy.tags.pop_back();
        for (swf::Tag& tag : noisy.tags) {
            if (auto* sound = std::get_if<swf::DefineSound>(&tag)) sound->id = static_cast<std::uint16_t>(sound->id + 100);
            if (auto* start = std::get_if<swf::StartSound>(&tag)) start->sound_id = static_cast<std::uint16_t>(start->sound_id + 100);
            tags.push_back(std::move(tag));
        }
    }
    // Sprites of the shapes, each in the next, so placements multiply.
    const int sprites = in.ConsumeIntegralInRange(0, 4);
    for (int s = 0; s < sprites; ++s) {
        swf::DefineSprite sprite;
        sprite.id = static_cast<std::uint16_t>(in.ConsumeIntegralInRange(5, 12));
        sprite.frame_count = 1;
        const int places = in.ConsumeIntegralInRange(1, 12);
        for (int d = 1; d <= places; ++d) {
            swf::PlaceObject2 place = testing::PlaceAt(static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(in.ConsumeIntegralInRange(1, 12)));
            if (in.ConsumeBool()) place.matrix = Scale(in);
            if (in.ConsumeBool()) place.clip_depth = static_cast<std::uint16_t>(d + in.ConsumeIntegralInRange(0, 3));
            sprite.tags.push_back(place);
        }
        sprite.tags.push_back(swf::ShowFrame{});
        tags.push_back(std::move(sprite));
    }
    const int frames = in.ConsumeIntegralInRange(1, 3);
    for (int f = 0; f < frames; ++f) {
        const int places = in.ConsumeBool() ? Near(in, flashplayer::kMaxFrameMasks) : in.ConsumeIntegralInRange(1, 20);
        for (int d = 1; d <= places; ++d) {
            swf::PlaceObject2 place = testing::PlaceAt(static_cast<std::uint16_t>(d), static_cast<std::uint16_t>(in.ConsumeIntegralInRange(1, 12)));
            place.move = f > 0 && in.ConsumeBool();
            if (in.ConsumeBool()) place.matrix = Scale(in);
            if (in.ConsumeBool()) place.clip_depth = static_cast<std::uint16_t>(in.ConsumeIntegralInRange(d, 400));
            tags.push_back(place);
        }
        tags.push_back(swf::ShowFrame{});
    }
    return testing::CraftedMovie(std::move(tags));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        audio::InstallOutput(std::make_unique<audio::NullOutput>());
        return true;
    }();
    (void)quiet;
    FuzzedDataProvider in(data, size);
    swf::Movie movie;
    try {
        // Through the writer and the reader, as the player gets it.
        movie = swf::Read(swf::Write(Build(in), true));
    } catch (const Failure&) {
        return 0;  // a value that does not fit its field
    }
    const flashplayer::PaintLoad load = flashplayer::WorstFrame(movie);
    const bool past = flashplayer::PastBounds(load).has_value();
    std::unique_ptr<flashplayer::Playback> playback;
    try {
        playback = std::make_unique<flashplayer::Playback>(std::move(movie));
    } catch (const Failure&) {
        if (!past) std::abort();  // refused within the bounds
        return 0;
    }
    if (past) std::abort();  // played past them
    for (int tick = 0; tick < 3; ++tick) {
        playback->AdvanceTo(tick);
        CountingDevice device;
        {
            QPainter painter(&device);
            playback->Paint(painter, QTransform::fromScale(0.06, 0.048));
        }
        // A fill's edges come back joined, each straight one an element and each curve three,
        // with a move to start every contour and a line to close it.
        if (device.engine.elements > 8 * load.edges + 4 * load.instances) std::abort();
    }
    return 0;
}
