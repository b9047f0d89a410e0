#include "platform/flashplayer/flashplayer.h"

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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

// ShowAll: the whole stage, proportions kept, centred in a widget of `size`. Empty for a stage
// without area.
struct StagePlace {
    QRectF rect;
    QTransform to_device;
};
std::optional<StagePlace> PlaceStage(const Playback& playback, QSizeF size) {
    const swf::Rect& stage = playback.Stage();
    const double w = double(stage.x_max) - stage.x_min;
    const double h = double(stage.y_max) - stage.y_min;
    if (w <= 0 || h <= 0) return std::nullopt;
    const double scale = std::min(size.width() / w, size.height() / h);
    const double left = (size.width() - w * scale) / 2;
    const double top = (size.height() - h * scale) / 2;
    return StagePlace{QRectF(left, top, w * scale, h * scale),
                      QTransform::fromTranslate(-stage.x_min, -stage.y_min) * QTransform::fromScale(scale, scale) *
                          QTransform::fromTranslate(left, top)};
}

// Draws the playback's current frame into `image` (reused when it has the size), transparent
// where the movie has nothing.
void DrawFrame(const Playback& playback, QImage& image, QSize pixels, qreal ratio, QSizeF size) {
    // One buffer for every frame of the widget's size: a new 600 x 480 image a frame costs its
    // allocation and page faults at every frame and selection.
    if (image.size() != pixels || image.format() != QImage::Format_ARGB32_Premultiplied) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    const std::optional<StagePlace> place = PlaceStage(playback, size);
    if (!place) return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(place->rect);
    playback.Paint(painter, place->to_device);
}

// One thread beside the window's, for the players' frame jobs, in the order given.
class Helper {
public:
    static void Post(std::function<void()> work) {
        Helper& helper = Get();
        {
            std::lock_guard guard(helper.lock_);
            helper.work_.push_back(std::move(work));
        }
        helper.ready_.notify_one();
    }

private:
    static Helper& Get() {
        static Helper* helper = new Helper;  // lives to the end, like its thread
        return *helper;
    }
    // The application's end waits for the jobs given so far: a frame still being drawn paints with
    // Qt, which must not be torn down under it.
    static void Drain() {
        Helper& helper = Get();
        std::unique_lock guard(helper.lock_);
        helper.idle_.wait(guard, [&helper] { return helper.work_.empty() && !helper.running_; });
    }
    Helper() {
        std::thread([this] { Run(); }).detach();
        qAddPostRoutine(&Helper::Drain);
    }
    [[noreturn]] void Run() {
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock guard(lock_);
                ready_.wait(guard, [this] { return !work_.empty(); });
                next = std::move(work_.front());
                work_.pop_front();
                running_ = true;
            }
            next();
            next = nullptr;
            {
                std::lock_guard guard(lock_);
                running_ = false;
            }
            idle_.notify_all();
        }
    }
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> work_;
    bool running_ = false;
};

// Hands a movie that went to the helper: its sounds stop now, freeing its shapes and tags can
// wait until the frames before it are drawn.
void Retire(std::shared_ptr<Playback> gone) {
    if (!gone) return;
    gone->StopSounds();
    Helper::Post([gone = std::move(gone)]() mutable { gone.reset(); });
}

// A frame that takes longer than this to draw is slow: the window neither draws such frames
// itself nor waits for them, and shows the last frame until the next one is drawn.
constexpr double kSlowFrameMs = 20;

}  // namespace

struct FlashPlayer::FrameJob {
    std::shared_ptr<const Playback> playback;
    QImage image;
    QSize pixels;
    qreal ratio;
    QSizeF size;
    double ms = 0;  // how long the drawing took

    enum class State { kWaiting, kDrawing, kDone };
    std::mutex lock;
    std::condition_variable done;
    State state = State::kWaiting;
    FlashPlayer* owner = nullptr;  // told when the helper has drawn the frame, while it wants it

    // Draws the frame unless someone else has begun it; true when this caller drew it.
    bool Draw() {
        {
            std::lock_guard guard(lock);
            if (state != State::kWaiting) return false;
            state = State::kDrawing;
        }
        QElapsedTimer clock;
        clock.start();
        DrawFrame(*playback, image, pixels, ratio, size);
        {
            std::lock_guard guard(lock);
            ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            state = State::kDone;
        }
        done.notify_all();
        return true;
    }
    bool Done() {
        std::lock_guard guard(lock);
        return state == State::kDone;
    }
    void Wait() {
        std::unique_lock guard(lock);
        done.wait(guard, [this] { return state == State::kDone; });
    }
    // On the helper, once it has drawn the frame. The owner's events go with it, so a call
    // posted while it still wanted the frame never reaches a player that is gone.
    void Tell() {
        std::lock_guard guard(lock);
        if (owner) QMetaObject::invokeMethod(owner, [player = owner] { player->FrameDone(); }, Qt::QueuedConnection);
    }
    // Nobody wants the frame: it is not drawn when not yet begun, and nobody is told.
    void Drop() {
        std::lock_guard guard(lock);
        owner = nullptr;
        if (state == State::kWaiting) state = State::kDone;
    }
};

FlashPlayer::FlashPlayer(QWidget* parent) : QWidget(parent), timer_(this) {
    setContextMenuPolicy(Qt::PreventContextMenu);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    // Only the timer moves the timeline: a paint of part of the widget (a sibling on top
    // repainting) draws the current frame and never takes a new one from the whole area.
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

FlashPlayer::~FlashPlayer() {
    DropFrameJob();
    Retire(std::move(playback_));
}

void FlashPlayer::SetMovie(const QString& path) {
    DropFrameJob();
    path_ = path;
    timer_.stop();
    tick_waits_ = false;
    std::shared_ptr<Playback> retired = std::move(playback_);
    if (retired) retired->StopSounds();
    shown_frame_ = false;
    stale_ = true;
    ShowArea();
    try {
        playback_ = Load(path);
    } catch (...) {
        Retire(std::move(retired));
        throw;
    }
    if (playback_) {
        slow_ = !Everyday(playback_->Load());
        started_ms_ = NowMs();
        ScheduleTick();
        ShowArea();
        // Only a frame that will be shown: a hidden player draws when it is painted.
        if (isVisible()) StartFrameJob();
    }
    Retire(std::move(retired));
}

void FlashPlayer::Tick() {
    if (job_) {
        // An everyday frame is drawn here if the helper has not begun it; a slow one keeps the
        // timeline waiting until it is done, and the tick runs then.
        if (!slow_ && !job_->Draw()) job_->Wait();
        if (!TakeFrame()) {
            tick_waits_ = true;
            return;
        }
    }
    if (CatchUp()) {
        stale_ = true;
        if (isVisible()) StartFrameJob();
        ShowArea();
    }
    ScheduleTick();
}

void FlashPlayer::FrameDone() {
    if (!TakeFrame()) return;  // a paint or a tick took it first
    update();
    if (tick_waits_) {
        tick_waits_ = false;
        Tick();
    }
}

void FlashPlayer::ShowArea() {
    QRect area;
    if (playback_) {
        if (const std::optional<StagePlace> place = PlaceStage(*playback_, QSizeF(size()))) {
            area = playback_->PaintedArea(place->to_device).intersected(place->rect).toAlignedRect();
        }
    }
    update(shown_ | area);
    shown_ = area;
}

void FlashPlayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shown_ = rect();  // the frame is drawn afresh at the new size, all of it
}

QSize FlashPlayer::FramePixels(qreal ratio) const { return (QSizeF(size()) * ratio).toSize(); }

void FlashPlayer::StartFrameJob() {
    if (!playback_ || size().isEmpty()) return;
    auto job = std::make_shared<FrameJob>();
    job->playback = playback_;
    job->image = std::move(spare_);
    job->ratio = devicePixelRatioF();
    job->pixels = FramePixels(job->ratio);
    job->size = QSizeF(size());
    job->owner = this;
    job_ = job;
    stale_ = false;
    Helper::Post([job] {
        if (job->Draw()) job->Tell();
    });
}

bool FlashPlayer::TakeFrame() {
    if (!job_ || !job_->Done()) return false;
    // Once slow, always: a movie that alternates light and heavy frames stays on the helper.
    slow_ = slow_ || job_->ms > kSlowFrameMs;
    spare_ = std::move(frame_);  // the buffers take turns
    frame_ = std::move(job_->image);
    shown_frame_ = true;
    // The helper may not have told yet: it must not tell a player that may be gone by then.
    job_->Drop();
    job_.reset();
    return true;
}

void FlashPlayer::DropFrameJob() {
    if (!job_) return;
    job_->Drop();
    job_.reset();
    stale_ = true;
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
    const QSize pixels = FramePixels(devicePixelRatioF());
    if (!job_ && (stale_ || !shown_frame_ || frame_.size() != pixels)) StartFrameJob();
    // A slow frame is never waited for: the last one shows until the helper is done.
    if (job_ && !slow_ && !job_->Draw()) job_->Wait();
    TakeFrame();
    if (!shown_frame_) return;
    // A paint of part of the widget (a sibling on top repainting) copies that part only. Until
    // the frame of a new size is drawn, the last one shows stretched.
    QPainter painter(this);
    if (frame_.size() == pixels) {
        painter.drawImage(QPointF(0, 0), frame_);
    } else {
        painter.drawImage(QRectF(rect()), frame_);
    }
}

}  // namespace kiwaro::flashplayer
