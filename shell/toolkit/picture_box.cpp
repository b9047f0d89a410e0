#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure/failure.h"
#include "platform/picture/jpeg_scans.h"
#include "platform/text/textfile.h"
#include "shell/toolkit/controls.h"
#include "shell/toolkit/picture_box.h"

namespace kiwaro::shell {
namespace {

QString Shown(const std::filesystem::path& file) { return QString::fromStdString(file.string()); }

// The format by the file's first bytes; only the three picture formats the program reads.
const char* FormatOf(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF")) return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
    if (head.startsWith("BM")) return "bmp";
    return nullptr;
}

double Px(double twips) { return twips / kTwipsPerPixel; }

// Why a save failed, for a parent: the folder first, then what the system said.
QString WriteTrouble(const std::filesystem::path& file) {
    const int error = errno;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return QStringLiteral("文件夹不存在，请换一个文件夹");
    if (::access(folder.c_str(), W_OK) != 0) return QStringLiteral("没有权限在这个文件夹里保存，请换一个文件夹");
    if (error != 0) return QString::fromStdString(text::SystemErrorText(error));
    return QStringLiteral("磁盘已满或无法写入");
}

// Whether the JPEG's frame is progressive: its decoder keeps every coefficient of the whole
// picture, so scaling while decoding saves no memory. Walks the segments up to the frame
// header and leaves the file at its start.
bool IsProgressiveJpeg(QFile& in) {
    bool progressive = false;
    qint64 at = 2;  // after the start-of-image marker
    for (int segment = 0; segment < 4096 && in.seek(at); ++segment) {
        const QByteArray head = in.read(4);
        if (head.size() < 4 || static_cast<unsigned char>(head[0]) != 0xFF) break;
        const auto marker = static_cast<unsigned char>(head[1]);
        if (marker == 0xFF) {  // fill byte before a marker
            at += 1;
            continue;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            break;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data before any frame header
        at += 2 + ((static_cast<unsigned char>(head[2]) << 8) | static_cast<unsigned char>(head[3]));
    }
    in.seek(0);
    return progressive;
}

}  // namespace

QImage LoadPictureFile(const std::filesystem::path& file, QSize fitInto) {
    const text::OpenResult opened = text::OpenRegularFile(file, kMaxPictureFileBytes);
    if (!opened.ok()) {
        throw Failure(QStringLiteral("无法打开图片文件：%1").arg(text::ReadTroubleText(opened, file, kMaxPictureFileBytes)),
                      opened.error);
    }
    QFile in;
    if (!in.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        throw Failure(QStringLiteral("无法打开图片文件 %1").arg(Shown(file)));
    }
    const char* format = FormatOf(in.peek(8));
    if (format == nullptr) {
        throw Failure(QStringLiteral("图片文件 %1 不是 JPEG、GIF 或 BMP 图片").arg(Shown(file)));
    }
    const bool jpeg = std::strcmp(format, "jpeg") == 0;
    const bool progressive = jpeg && IsProgressiveJpeg(in);
    // A JPEG is read whole first: its scans are counted before the decoder meets them.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (jpeg) {
        bytes = in.readAll();
        buffer.open(QIODevice::ReadOnly);
    }
    QImageReader reader(jpeg ? static_cast<QIODevice*>(&buffer) : &in, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        throw Failure(QStringLiteral("图片文件 %1 已损坏，无法读取").arg(Shown(file)));
    }
    const bool shrink = fitInto.isValid() && !fitInto.isEmpty() &&
                        (size.width() > fitInto.width() || size.height() > fitInto.height());
    const bool scaledWhileDecoding = shrink && !progressive && reader.supportsOption(QImageIOHandler::ScaledSize);
    const int maxSide = scaledWhileDecoding ? kMaxScaledPictureSide : kMaxPictureSide;
    const qint64 maxPixels = scaledWhileDecoding ? kMaxScaledPicturePixels : kMaxPicturePixels;
    if (size.width() > maxSide || size.height() > maxSide || qint64(size.width()) * size.height() > maxPixels) {
        throw Failure(QStringLiteral("图片文件 %1 太大（%2 × %3 像素）").arg(Shown(file)).arg(size.width()).arg(size.height()));
    }
    const qint64 scanned = progressive ? qint64(size.width()) * size.height() : 0;
    if (jpeg && !picture::JpegWithinBounds(std::string_view(bytes.constData(), bytes.size()), scanned, kMaxPictureScanPixels)) {
        throw Failure(QStringLiteral("图片文件 %1 是分成 %2 层的 JPEG 图片，层数太多，解码太费时间，请换一张图片")
                          .arg(Shown(file))
                          .arg(picture::JpegScans(std::string_view(bytes.constData(), bytes.size()))));
    }
    if (shrink) {
        const QSize fitted = size.scaled(fitInto, Qt::KeepAspectRatio);
        reader.setScaledSize(QSize(std::max(1, fitted.width()), std::max(1, fitted.height())));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw Failure(QStringLiteral("图片文件 %1 已损坏，无法读取：图片数据无法解码，请换一张图片").arg(Shown(file)));
    }
    return image;
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize PictureBox::InnerSize() const {
    const int b = BorderWidth();
    return QSize(std::max(0, width() - 2 * b), std::max(0, height() - 2 * b));
}

void PictureBox::SetPicture(const QImage& picture) {
    // An opaque picture is kept as decoded: it paints as fast as a premultiplied one, and
    // converting an 800 x 600 background costs milliseconds at every window's opening.
    source_ = picture.hasAlphaChannel() ? picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                        : picture.convertToFormat(QImage::Format_RGB32);
    if (autoSize_ && !source_.isNull()) {
        resize(source_.width() + 2 * BorderWidth(), source_.height() + 2 * BorderWidth());
    }
    Arrange();
    update();
}

void PictureBox::LoadPicture(const std::filesystem::path& file) {
    // A box that fits its picture needs no more pixels than it has: larger ones shrink while read.
    SetPicture(LoadPictureFile(file, fit_ ? InnerSize() : QSize()));
}

void PictureBox::SetFit(bool on) {
    fit_ = on;
    Arrange();
    update();
}

void PictureBox::Arrange() const {
    picture_ = source_;
    pictureAt_ = QPoint(0, 0);
    const QSize inner = InnerSize();
    arrangedFor_ = inner;
    if (!fit_ || source_.isNull() || inner.isEmpty()) return;
    picture_ = source_.scaled(inner, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pictureAt_ = QPoint((inner.width() - picture_.width()) / 2, (inner.height() - picture_.height()) / 2);
}

void PictureBox::SetBorder(bool on) {
    if (on == border_) return;
    const QSize inner = InnerSize();
    border_ = on;
    resize(inner.width() + 2 * BorderWidth(), inner.height() + 2 * BorderWidth());
    update();
}

void PictureBox::SetBackColor(const QColor& colour) {
    back_ = colour;
    update();
}

void PictureBox::EnsureDrawing() {
    const QSize inner = InnerSize();
    if (drawing_.size() == inner || inner.isEmpty()) return;
    QImage grown(inner, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    if (!drawing_.isNull()) {
        QPainter p(&grown);
        p.drawImage(0, 0, drawing_);
    }
    drawing_ = grown;
}

void PictureBox::Line(double x1, double y1, double x2, double y2, const QColor& colour) {
    EnsureDrawing();
    if (drawing_.isNull()) return;
    QPainter p(&drawing_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, drawWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(Px(x1), Px(y1)), QPointF(Px(x2), Px(y2)));
    p.end();
    drawn_ = true;
    update();
}

void PictureBox::Cls() {
    // A box with nothing on it (the pad at every new character) needs no repaint.
    if (!drawn_ && overlay_.isNull()) return;
    if (!drawing_.isNull()) drawing_.fill(Qt::transparent);
    drawn_ = false;
    overlay_ = QImage();
    update();
}

void PictureBox::SetOverlay(const QImage& overlay) {
    overlay_ = overlay;
    update();
}

QImage PictureBox::ShownImage() const {
    QImage image = Image();
    if (!overlay_.isNull() && !image.isNull()) {
        QPainter p(&image);
        p.drawImage(0, 0, overlay_);
    }
    return image;
}

QImage PictureBox::Image() const {
    QImage image(InnerSize(), QImage::Format_RGB32);
    if (image.isNull()) return image;
    if (fit_ && arrangedFor_ != InnerSize()) Arrange();
    image.fill(back_);
    QPainter p(&image);
    if (!picture_.isNull()) p.drawImage(pictureAt_, picture_);
    if (!drawing_.isNull()) p.drawImage(0, 0, drawing_);
    return image;
}

void PictureBox::SavePicture(const std::filesystem::path& file) const {
    // Only an ordinary file is replaced: a FIFO or a device at the chosen name is not a picture.
    struct stat existing {};
    if (::stat(file.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw Failure(QStringLiteral("无法保存到 %1：它不是普通文件（是文件夹、设备或管道），请换一个文件名").arg(Shown(file)),
                      EINVAL);
    }
    // The old file stays whole until the new one is complete.
    QSaveFile out(Shown(file));
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) {
        throw Failure(QStringLiteral("无法写入文件 %1：%2").arg(Shown(file), WriteTrouble(file)));
    }
    QImageWriter writer(&out, "bmp");
    if (!writer.write(Image().convertToFormat(QImage::Format_RGB888))) {
        const QString why = WriteTrouble(file);
        out.cancelWriting();
        throw Failure(QStringLiteral("无法写入文件 %1：%2").arg(Shown(file), why));
    }
    if (!out.commit()) throw Failure(QStringLiteral("无法写入文件 %1：%2").arg(Shown(file), WriteTrouble(file)));
}

void PictureBox::SetPositionTwips(double left, double top) {
    left_ = left;
    top_ = top;
    move(static_cast<int>(std::lround(Px(left))), static_cast<int>(std::lround(Px(top))));
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int b = BorderWidth();
    if (fit_ && arrangedFor_ != InnerSize()) Arrange();
    const QRect pictureRect(pictureAt_ + QPoint(b, b), picture_.size());
    // An opaque picture over the whole box (a panel's background) leaves nothing to fill.
    if (picture_.isNull() || picture_.hasAlphaChannel() || !pictureRect.contains(rect())) p.fillRect(rect(), back_);
    if (!picture_.isNull()) p.drawImage(pictureRect.topLeft(), picture_);
    if (!drawing_.isNull()) p.drawImage(b, b, drawing_);
    if (!overlay_.isNull()) p.drawImage(b, b, overlay_);
    if (border_) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layer of lines is made by the first line: most boxes never draw one, and an empty
    // layer would cost memory and a blend at every paint.
    if (!drawing_.isNull()) EnsureDrawing();
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position() - QPointF(BorderWidth(), BorderWidth());
    if (onMouseDown) onMouseDown(ButtonCode(event->button()), p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel);
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position() - QPointF(BorderWidth(), BorderWidth());
    if (onMouseMove) onMouseMove(ButtonCode(event->buttons()), p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel);
    QWidget::mouseMoveEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position() - QPointF(BorderWidth(), BorderWidth());
    if (onMouseUp) onMouseUp(ButtonCode(event->button()), p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel);
    if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace kiwaro::shell
