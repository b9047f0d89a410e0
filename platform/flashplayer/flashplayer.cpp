#include "platform/flashplayer/flashplayer.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/failure/failure.h"
#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/playback.h"
#include "platform/swf/swf.h"
#include "platform/text/regular_file.h"

namespace kiwaro::flashplayer {
namespace {

// After a long stall (a suspended machine) the movie goes on from where it stood rather than
// running every missed frame.
constexpr std::int64_t kMaxCatchUpFrames = 120;

double Rate(const Playback& playback) {
    double fps = playback.FramesPerSecond();
    return fps > 0 ? std::min(fps, 120.0) : 12.0;
}

std::unique_ptr<Playback> Load(const QString& path) {
    if (path.isEmpty()) return nullptr;
    // Only an ordinary file of a movie's size: a FIFO or a device at the name must not hang or
    // flood the window.
    std::string bytes;
    if (!text::ReadRegularFile(path.toStdString(), swf::kMaxMovieBytes, bytes).ok()) return nullptr;
    swf::Movie movie;
    try {
        movie = swf::Read(std::as_bytes(std::span(bytes.data(), bytes.size())));
    } catch (const std::exception&) {
        return nullptr;  // not a movie: the area stays empty, as for a folder
    }
    try {
        return std::make_unique<Playback>(std::move(movie));
    } catch (const Failure& refused) {
        throw Failure(QStringLiteral("无法播放影片 %1：%2").arg(QDir::toNativeSeparators(path), refused.description()));
    }
}

}  // namespace

FlashPlayer::FlashPlayer(QWidget* parent) : QWidget(parent), timer_(this) {
    setContextMenuPolicy(Qt::PreventContextMenu);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    // Only the timer moves the timeline: a paint of part of the widget (a sibling on top
    // repainting) draws the current frame and never takes a new one from the whole area.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (CatchUp()) {
            stale_ = true;
            update();
        }
        ScheduleTick();
    });
}

FlashPlayer::~FlashPlayer() = default;

void FlashPlayer::SetMovie(const QString& path) {
    path_ = path;
    timer_.stop();
    playback_.reset();  // its sounds stop with it
    stale_ = true;  // the frame's buffer stays for the next movie's frames
    update();
    playback_ = Load(path);
    if (playback_) {
        started_ms_ = NowMs();
        ScheduleTick();
    }
    update();
}

bool FlashPlayer::CatchUp() {
    if (!playback_) return false;
    const double fps = Rate(*playback_);
    std::int64_t due = static_cast<std::int64_t>(static_cast<double>(NowMs() - started_ms_) * fps / 1000.0);
    if (due - playback_->Tick() > kMaxCatchUpFrames) {
        due = playback_->Tick() + 1;
        started_ms_ = NowMs() - static_cast<std::int64_t>(static_cast<double>(due) * 1000.0 / fps);
    }
    return playback_->AdvanceTo(due);
}

void FlashPlayer::ScheduleTick() {
    if (!playback_) return;
    // The tick aims at the middle of the next frame: a tick a little early or late, as on a busy
    // machine, still finds that frame due, where ticks on the frames' edges would skip frames.
    const double period = 1000.0 / Rate(*playback_);
    const double next = (static_cast<double>(playback_->Tick()) + 1.5) * period;
    const double wait = next - static_cast<double>(NowMs() - started_ms_);
    timer_.start(std::clamp(static_cast<int>(std::lround(wait)), 1, static_cast<int>(std::lround(period * 2))));
}

void FlashPlayer::paintEvent(QPaintEvent*) {
    if (!playback_) return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (stale_ || frame_.size() != pixels) DrawFrame(pixels, ratio);
    // A paint of part of the widget (a sibling on top repainting) copies that part only.
    QPainter(this).drawImage(QPointF(0, 0), frame_);
}

void FlashPlayer::DrawFrame(QSize pixels, qreal ratio) {
    stale_ = false;
    // One buffer for every frame of the widget's size: a new 600 x 480 image a frame costs its
    // allocation and page faults at every frame and selection.
    if (frame_.size() != pixels || frame_.format() != QImage::Format_ARGB32_Premultiplied) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    frame_.setDevicePixelRatio(ratio);
    frame_.fill(Qt::transparent);
    const swf::Rect& stage = playback_->Stage();
    const double w = double(stage.x_max) - stage.x_min;
    const double h = double(stage.y_max) - stage.y_min;
    if (w <= 0 || h <= 0) return;
    // ShowAll: the whole stage, proportions kept, centred.
    const double scale = std::min(width() / w, height() / h);
    const double left = (width() - w * scale) / 2;
    const double top = (height() - h * scale) / 2;
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(left, top, w * scale, h * scale));
    const QTransform to_device = QTransform::fromTranslate(-stage.x_min, -stage.y_min) *
                                 QTransform::fromScale(scale, scale) * QTransform::fromTranslate(left, top);
    playback_->Paint(painter, to_device);
}

}  // namespace kiwaro::flashplayer
