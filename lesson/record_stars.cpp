/*
 * Draws the selected character's record state as three star places. StarsFor turns a standing into
 * a count from 0 to 3. Show stores that count, sets the tooltip and accessible name from the
 * state's name, and asks for a repaint. paintEvent then fills that many places from the left. The
 * constructor calls Show with a default-constructed standing, so the count is set before the first
 * paint.
 */
#include "lesson/record_stars.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kiwaro::lesson {
namespace {

// Ten vertices 36 degrees apart, alternating the outer radius and an inner one at 0.45 of it,
// starting straight up at -90 degrees because y grows downwards; the first vertex opens the path
// and the others join it.
QPainterPath Star(QPointF centre, double outer) {
    QPainterPath path;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        const QPointF p(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        i ? path.lineTo(p) : path.moveTo(p);
    }
    path.closeSubpath();
    return path;
}

}  // namespace

// Learning earns two stars only once cleanDays is above zero; NeverWritten, and any state not
// listed, falls through to 0.
int StarsFor(const record::Standing& standing) {
    switch (standing.state) {
        case record::State::CanWrite: return 3;
        case record::State::Learning: return standing.cleanDays > 0 ? 2 : 1;
        case record::State::NeverWritten: break;
    }
    return 0;
}

RecordStars::RecordStars(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordStars"));
    setAttribute(Qt::WA_TranslucentBackground);
    Show({});
}

void RecordStars::Show(const record::Standing& standing) {
    stars_ = StarsFor(standing);
    const QString name = record::StateName(standing.state);
    setAccessibleName(name);
    setToolTip(name);
    update();
}

void RecordStars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Three places in a row; an earned star is gold, the others a faint outline to earn.
    const double cell = width() / 3.0;
    // A star fills 46% of the smaller of its cell and the height, so neighbours never touch; a 90
    // by 20 widget gives cells of 30 and an outer radius of 9.2.
    const double outer = std::min(cell, double(height())) * 0.46;
    for (int i = 0; i < 3; ++i) {
        const QPainterPath star = Star(QPointF(cell * (i + 0.5), height() / 2.0), outer);
        if (i < stars_) {
            painter.setPen(QPen(QColor(200, 120, 0), 1.2));
            painter.setBrush(QColor(255, 200, 30));
        } else {
            painter.setPen(QPen(QColor(255, 255, 255, 170), 1.2));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPath(star);
    }
}

}  // namespace kiwaro::lesson
