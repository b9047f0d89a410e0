/*
 * Paints a transparent overlay for the writing pad from a stroke quiz's state. It redraws the
 * accepted strokes along their medians, shows the expected stroke faintly with a dot at its start
 * while hinting, and puts a star near the top-right corner once the character is done. Each point
 * goes through the quiz's current frame into the pad's box and then to pixels, so the marks follow
 * where and how large the child writes.
 */
#include "lesson/stroke_marks.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <numbers>

namespace kiwaro::lesson {
namespace {

// About the width of a brush stroke of the movie's characters.
constexpr double kNeatWidth = 0.055;
// Alpha out of 255, so the hinted stroke shows at about a quarter of full opacity.
constexpr int kHintAlpha = 60;

QPointF OnPad(const strokes::Frame& frame, const strokes::Point& point, int pixels) {
    const strokes::Point p = frame.ToBox(point);
    return {p.x * pixels, p.y * pixels};
}

// The median where the child is writing the character.
QPainterPath PathOf(const strokes::Frame& frame, const strokes::Polyline& median, int pixels) {
    QPainterPath path;
    for (std::size_t i = 0; i < median.size(); ++i) {
        const QPointF p = OnPad(frame, median[i], pixels);
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

// With 400 pixels the outer radius is 44, the inner 19.8 and the centre (344, 56); the ten corners
// alternate outer and inner every 36 degrees, the first pointing straight up since y runs down.
void DrawStar(QPainter& p, int pixels) {
    const double outer = pixels * 0.11;
    const double inner = outer * 0.45;
    const QPointF centre(pixels - outer - pixels * 0.03, outer + pixels * 0.03);
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        const double angle = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    p.setPen(QPen(QColor(214, 124, 0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 200, 0));
    p.drawPolygon(star);
}

}  // namespace

QImage StrokeMarks(const strokes::StrokeQuiz& quiz, int pixels) {
    QImage marks(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    marks.fill(Qt::transparent);
    QPainter p(&marks);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const strokes::Frame& frame = quiz.CurrentFrame();
    // The pen grows with the frame: scale 0.85 on 400 pixels gives 0.055 × 0.85 × 400 = 18.7
    // pixels.
    const double width = kNeatWidth * frame.scale * pixels;
    p.setPen(QPen(kWrittenStroke, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (std::size_t i = 0; i < quiz.Next() && i < quiz.Character().size(); ++i) p.drawPath(PathOf(frame, quiz.Character()[i], pixels));
    if (quiz.Hinting()) {
        const strokes::Polyline& hint = quiz.Character()[quiz.Next()];
        QColor faint = kWrittenStroke;
        faint.setAlpha(kHintAlpha);
        p.setPen(QPen(faint, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(PathOf(frame, hint, pixels));
        p.setPen(Qt::NoPen);
        p.setBrush(kPenColour);
        // A radius of 0.6 widths exceeds the stroke's half width of 0.5, so the dot stands out
        // round the stroke's start.
        p.drawEllipse(OnPad(frame, hint.front(), pixels), width * 0.6, width * 0.6);
    }
    // Done() is already true for a quiz with no strokes, so the emptiness check keeps the star off
    // it.
    if (quiz.Done() && !quiz.Character().empty()) DrawStar(p, pixels);
    return marks;
}

}  // namespace kiwaro::lesson
