#include "platform/flashplayer/flashplayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/failure/failure.h"
#include "platform/flashplayer/clock.h"
#include "platform/flashplayer/playback.h"
#include "platform/swf/swf.h"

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
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > swf::kMaxMovieBytes) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray bytes = file.readAll();
    swf::Movie movie;
    try {
        movie = swf::Read(std::as_bytes(std::span(bytes.constData(), bytes.size())));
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

FlashPlayer::FlashPlayer(QWidget* parent) : QWidget(parent) {
    setContextMenuPolicy(Qt::PreventContextMenu);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (CatchUp()) update();
    });
}

FlashPlayer::~FlashPlayer() = default;

void FlashPlayer::SetMovie(const QString& path) {
    path_ = path;
    timer_.stop();
    playback_.reset();  // its sounds stop with it
    update();
    playback_ = Load(path);
    if (playback_) {
        started_ms_ = NowMs();
        timer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / Rate(*playback_)))));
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

void FlashPlayer::paintEvent(QPaintEvent*) {
    if (!playback_) return;
    CatchUp();
    const swf::Rect& stage = playback_->Stage();
    const double w = double(stage.x_max) - stage.x_min;
    const double h = double(stage.y_max) - stage.y_min;
    if (w <= 0 || h <= 0) return;
    // ShowAll: the whole stage, proportions kept, centred.
    const double scale = std::min(width() / w, height() / h);
    const double left = (width() - w * scale) / 2;
    const double top = (height() - h * scale) / 2;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRectF(left, top, w * scale, h * scale));
    const QTransform to_device = QTransform::fromTranslate(-stage.x_min, -stage.y_min) *
                                 QTransform::fromScale(scale, scale) * QTransform::fromTranslate(left, top);
    playback_->Paint(painter, to_device);
}

}  // namespace kiwaro::flashplayer
