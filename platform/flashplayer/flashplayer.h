#pragma once
// The movie player of the lesson windows: plays a Flash movie file from frame 1, looping, at the
// movie's frame rate, anti-aliased, the whole stage scaled into the widget with its proportions
// kept and centred. Empty areas are transparent, so the parent's picture shows through.
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace kiwaro::flashplayer {

class Playback;

class FlashPlayer : public QWidget {
    Q_OBJECT

public:
    explicit FlashPlayer(QWidget* parent = nullptr);
    ~FlashPlayer() override;

    // Reads the whole file before it returns (the caller may delete it at once) and plays it.
    // A path that names no movie (a folder, a missing or damaged file) drops the movie shown so
    // far and its sounds, and leaves the area empty. A movie whose frames would paint past the
    // player's bounds (a crafted or damaged file) does the same and then throws kiwaro::Failure
    // naming the file. The same path set again loads the file again.
    void SetMovie(const QString& path);
    const QString& Movie() const { return path_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct FrameJob;
    // The timer's tick: runs the frames due by the clock and has the new one drawn. While a frame
    // is still being drawn the tick waits for it, so the playback never changes under the drawing.
    void Tick();
    // Runs the frames due by the clock; true when the picture may have changed.
    bool CatchUp();
    void ScheduleTick();
    // Repaints where the movie's last frame was shown and where the current one will be; the
    // rest of the widget stays transparent and is not repainted.
    void ShowArea();
    // The pixels and ratio of the widget's frame.
    QSize FramePixels(qreal ratio) const;
    // Frames are drawn on the helper thread, so a frame that paints slowly never holds up the
    // window. Everyday frames (see Everyday) the window may still draw itself when the helper has
    // not begun, or wait for; a slow frame it waits for only briefly and meanwhile shows the last
    // one. The movie that went is freed on the helper too, after its frames.
    void StartFrameJob();
    // Takes the finished frame; false when none is finished.
    bool TakeFrame();
    // Gives up the frame being drawn, without waiting for it.
    void DropFrameJob();
    // The helper finished a frame: it reaches the screen, and a tick that waited for it runs.
    void FrameDone();

    QString path_;
    std::shared_ptr<Playback> playback_;
    std::shared_ptr<FrameJob> job_;
    std::int64_t started_ms_ = 0;
    QImage frame_;           // the last frame drawn, transparent where the movie has nothing
    QImage spare_;           // the buffer the next frame is drawn into
    bool shown_frame_ = false;  // `frame_` belongs to the current movie
    bool stale_ = true;      // the timeline moved since `frame_` was drawn
    bool slow_ = false;      // the movie's frames take too long to draw on the window's thread
    bool tick_waits_ = false;  // a tick came while a frame was being drawn
    QRect shown_;            // what the frame on screen may cover
    QTimer timer_;
};

}  // namespace kiwaro::flashplayer
