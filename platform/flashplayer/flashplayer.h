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
    // Runs the frames due by the clock; true when the picture may have changed.
    bool CatchUp();
    void ScheduleTick();
    // Repaints where the movie's last frame was shown and where the current one will be; the
    // rest of the widget stays transparent and is not repainted.
    void ShowArea();
    // The pixels and ratio of the widget's frame.
    QSize FramePixels(qreal ratio) const;
    // A new movie's first frame is drawn on the helper thread while the window goes on with the
    // selection; the movie that went is freed there too, after it. Whoever needs the frame or
    // the playback first waits for the drawing, or draws it here when it has not begun; a
    // frame no longer `wanted` that has not begun is dropped.
    void StartFrameJob(std::unique_ptr<Playback> retired);
    void FinishFrameJob(bool wanted);

    QString path_;
    std::unique_ptr<Playback> playback_;
    std::shared_ptr<FrameJob> job_;
    std::int64_t started_ms_ = 0;
    QImage frame_;       // the current frame, transparent where the movie has nothing
    bool stale_ = true;  // the timeline moved since `frame_` was drawn
    QRect shown_;        // what the frame on screen may cover
    QTimer timer_;
};

}  // namespace kiwaro::flashplayer
