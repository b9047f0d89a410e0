// Loads arbitrary bytes as a movie, then runs and paints a few frames and plays a little of its
// sound, as the movie widget would.
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/audio/output.h"
#include "platform/failure/failure.h"
#include "platform/flashplayer/playback.h"
#include "platform/swf/swf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Installed only on the first input of the process. The raw pointer is kept because the
    // unique_ptr is moved into InstallOutput, and each input still has to advance the output.
    static kiwaro::audio::NullOutput* output = [] {
        auto out = std::make_unique<kiwaro::audio::NullOutput>();
        auto* raw = out.get();
        kiwaro::audio::InstallOutput(std::move(out));
        return raw;
    }();
    kiwaro::swf::Movie movie;
    try {
        // Bytes that the reader rejects end this input without counting as a failure.
        movie = kiwaro::swf::Read(std::as_bytes(std::span(data, size)));
    } catch (const kiwaro::Failure&) {
        return 0;
    }
    std::unique_ptr<kiwaro::flashplayer::Playback> loaded;
    try {
        // The Playback constructor may refuse a movie by throwing Failure.
        loaded = std::make_unique<kiwaro::flashplayer::Playback>(std::move(movie));
    } catch (const kiwaro::Failure&) {
        return 0;  // past the paint bounds: refused, as the widget refuses it
    }
    kiwaro::flashplayer::Playback& playback = *loaded;
    QImage image(120, 96, QImage::Format_ARGB32_Premultiplied);
    const kiwaro::swf::Rect& stage = playback.Stage();
    // Each side is at least 1, so the divisions below never divide by zero. The smaller ratio fits
    // the whole stage in 120 by 96: a 2400 by 1920 stage gives 0.05.
    const double w = std::max(1.0, double(stage.x_max) - stage.x_min);
    const double h = std::max(1.0, double(stage.y_max) - stage.y_min);
    const double scale = std::min(120 / w, 96 / h);
    // Translation is applied before scaling, so the stage's top-left corner lands on the device
    // origin.
    const QTransform to_device = QTransform::fromTranslate(-stage.x_min, -stage.y_min) * QTransform::fromScale(scale, scale);
    // On each tick the movie is advanced, the image cleared and painted, and the audio advanced by
    // 2048. The painter is destroyed at the end of each pass, before the next fill.
    for (int tick = 0; tick < 4; ++tick) {
        playback.AdvanceTo(tick);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(0, 0, 120, 96);
        playback.Paint(painter, to_device);
        output->Advance(2048);
    }
    return 0;
}
