#pragma once
// A picture box: a widget with a kept image (its picture with the lines drawn over it), which
// also serves as the content panel of every window.
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>

namespace kiwaro::shell {

// Reads a JPEG, GIF or BMP picture, the format told by the file's content whatever its name.
// Anything else, an unreadable file, or a picture larger than the limits below is a Failure
// with a description that names the file; the size is checked before the picture is decoded.
// With `fitInto` given, a larger picture comes back scaled down to fit it, proportions kept.
// A baseline JPEG is then scaled while it is decoded, so a phone's photo of 50 M pixels needs
// only a fraction of its size in memory: it may be as large as the scaled limits. Any other
// picture (GIF, BMP, progressive JPEG) is decoded whole first and keeps the plain limits.
inline constexpr int kMaxPictureSide = 8192;
inline constexpr qint64 kMaxPicturePixels = 16 * 1024 * 1024;
// A progressive JPEG's decoder walks the whole picture once a scan: the largest picture may have
// sixteen scans, a smaller one more, up to the scan limit.
inline constexpr qint64 kMaxPictureScanPixels = 16 * kMaxPicturePixels;
inline constexpr int kMaxScaledPictureSide = 65500;
inline constexpr qint64 kMaxScaledPicturePixels = 256 * 1024 * 1024;
// Far above any photo a camera makes.
inline constexpr std::uintmax_t kMaxPictureFileBytes = 128u * 1024 * 1024;
QImage LoadPictureFile(const std::filesystem::path& file, QSize fitInto = QSize());

class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The picture, shown from the inner top-left corner. With auto-size on, the box takes its size;
    // with fit on, the picture is scaled to fit the inside, proportions kept, and centred.
    void SetPicture(const QImage& picture);
    void LoadPicture(const std::filesystem::path& file);
    void SetAutoSize(bool on) { autoSize_ = on; }
    void SetFit(bool on);
    // A single-line border of one pixel around the inside.
    void SetBorder(bool on);
    int BorderWidth() const { return border_ ? 1 : 0; }
    void SetBackColor(const QColor& colour);

    // Lines go into the kept image with the pen width in pixels and round ends; x, y in twips
    // from the inner top-left corner.
    void SetDrawWidth(int pixels) { drawWidth_ = pixels < 1 ? 1 : pixels; }
    int DrawWidth() const { return drawWidth_; }
    void Line(double x1, double y1, double x2, double y2, const QColor& colour);
    // Erases what was drawn and the overlay; the picture stays.
    void Cls();
    // The picture with the lines drawn over it, the size of the inside of the box.
    QImage Image() const;
    // Marks shown over the lines (drawn from the inner top-left corner) that are not part of the
    // kept image: Image() and SavePicture() leave them out. A null image shows none.
    void SetOverlay(const QImage& overlay);
    // Image() with the overlay: what the box shows inside its border.
    QImage ShownImage() const;
    // Writes Image() as a Windows bitmap file; Failure when it cannot be written.
    void SavePicture(const std::filesystem::path& file) const;

    // Position in twips as set, kept without rounding (the pixel place is the nearest one).
    void SetPositionTwips(double left, double top);
    double LeftTwips() const { return left_; }
    double TopTwips() const { return top_; }

    // Mouse handlers: button code (1, 2, 4) or the buttons held, x, y in twips from the inner corner.
    std::function<void(int button, double x, double y)> onMouseDown;
    std::function<void(int buttons, double x, double y)> onMouseMove;
    std::function<void(int button, double x, double y)> onMouseUp;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize InnerSize() const;
    void EnsureDrawing();
    // Lays the picture into the box as it is shown, again whenever the inside changed size.
    void Arrange() const;
    QImage source_;
    mutable QImage picture_;
    mutable QPoint pictureAt_;  // from the inner top-left corner
    mutable QSize arrangedFor_;
    QImage drawing_;  // transparent layer of lines, the size of the inside
    bool drawn_ = false;  // a line went into `drawing_` since it was last cleared
    QImage overlay_;
    QColor back_ = Qt::white;
    bool autoSize_ = true;
    bool fit_ = false;
    bool border_ = false;
    int drawWidth_ = 1;
    double left_ = 0, top_ = 0;
};

}  // namespace kiwaro::shell
