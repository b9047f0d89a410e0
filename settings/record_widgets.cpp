/*
 * Paints the three parts of the record view, each on a white rounded card: a grid of a grade's
 * characters coloured by state, a bar chart of characters written per day, and the hardest
 * characters with their misses per attempt. Each widget takes its data through Show, keeps a copy
 * and repaints from that copy. CharacterGrid also recomputes its cell size on Show and on every
 * resize. Painting and tooltips both locate cells through CellAt, so a tooltip always matches the
 * cell drawn under the pointer. StateColour is shared with the window's legend, so the legend's
 * colours match the grid's.
 */
#include "settings/record_widgets.h"

#include <QDate>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "shell/toolkit/controls.h"

namespace kiwaro::settings {
namespace {

// Slightly translucent white (alpha 235 of 255), so the window's background shows faintly through.
const QColor kCard(255, 255, 255, 235);

void PaintCard(QWidget& widget, QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(120, 150, 190));
    painter.setBrush(kCard);
    // The half-pixel inset puts the one-pixel antialiased outline inside the widget, where it
    // would otherwise be half cut off by the widget's edge.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// The point size given is replaced by a pixel size, floored at 6 so that a tiny or zero cell never
// asks for a zero or negative font size.
QFont Kai(int pixels) {
    QFont font = shell::ProgramFont(QStringLiteral("楷体_GB2312"), 9, true);
    font.setPixelSize(std::max(pixels, 6));
    return font;
}

// The same caption serves screen readers and the tooltip shown where no cell is under the pointer.
void Name(QWidget& widget, const QString& caption) {
    widget.setAccessibleName(caption);
    widget.setToolTip(caption);
}

}  // namespace

QColor StateColour(record::State state) {
    switch (state) {
        case record::State::CanWrite: return QColor(90, 180, 90);
        case record::State::Learning: return QColor(255, 190, 70);
        case record::State::NeverWritten: break;
    }
    return QColor(225, 228, 232);
}

CharacterGrid::CharacterGrid(QWidget* parent, const QString& caption) : QWidget(parent) {
    setObjectName(QStringLiteral("characterGrid"));
    Name(*this, caption);
    setMouseTracking(true);
}

// states must hold one entry per character, in the same order, because paintEvent and event index
// it by the character's position.
void CharacterGrid::Show(const QStringList& characters, const std::vector<record::State>& states) {
    characters_ = characters;
    states_ = states;
    Fit();
    update();
}

// The largest square cell with which every character fits, a margin left around.
void CharacterGrid::Fit() {
    // Leaves a 4-pixel margin on each side. The first guess is the square root of the area per
    // character, then shrunk until whole columns times whole rows hold every character. Example:
    // for a 470 × 386 widget with 300 characters, sqrt(462 × 378 / 300) gives 24, but 19 columns ×
    // 15 rows = 285 is too few; 23 gives 20 × 16 = 320, which fits.
    const int w = width() - 8, h = height() - 8;
    // An empty list is treated as one character, so the area is never divided by zero.
    const int n = std::max<int>(1, int(characters_.size()));
    cell_ = std::max(1, int(std::sqrt(double(w) * h / n)));
    while (cell_ > 1 && (w / cell_) * (h / cell_) < n) --cell_;
    // Kept at least 1 so that CellAt never divides by zero when the widget is narrower than its
    // margin.
    columns_ = std::max(1, w / cell_);
}

void CharacterGrid::resizeEvent(QResizeEvent*) { Fit(); }

QRect CharacterGrid::CellOf(const QString& character) const {
    const qsizetype i = characters_.indexOf(character);
    return i < 0 ? QRect() : CellAt(int(i));
}

QRect CharacterGrid::CellAt(int i) const {
    const int row = i / columns_, column = i % columns_;
    // The block of columns is centred horizontally; rows start 4 pixels down and are not centred
    // vertically.
    const int left = (width() - columns_ * cell_) / 2;
    return QRect(left + column * cell_, 4 + row * cell_, cell_, cell_);
}

void CharacterGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintCard(*this, painter);
    // Characters are sized to three quarters of the cell's side.
    painter.setFont(Kai(cell_ * 3 / 4));
    for (qsizetype i = 0; i < characters_.size(); ++i) {
        // Shrinking each cell by a pixel on every side leaves a two-pixel gap between neighbours.
        const QRect cell = CellAt(int(i)).adjusted(1, 1, -1, -1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(StateColour(states_[std::size_t(i)]));
        painter.drawRect(cell);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(cell, Qt::AlignCenter, characters_[i]);
    }
}

bool CharacterGrid::event(QEvent* event) {
    // Only tooltip events are handled here; returning true over a cell keeps the widget's own
    // caption tooltip from showing instead.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        for (qsizetype i = 0; i < characters_.size(); ++i) {
            if (CellAt(int(i)).contains(help->pos())) {
                QToolTip::showText(help->globalPos(), characters_[i] + QLatin1Char(' ') + record::StateName(states_[std::size_t(i)]), this);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

DayChart::DayChart(QWidget* parent, const QString& caption) : QWidget(parent) {
    setObjectName(QStringLiteral("dayChart"));
    Name(*this, caption);
}

void DayChart::Show(const std::vector<record::DayCount>& days) {
    days_ = days;
    update();
}

void DayChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintCard(*this, painter);
    if (days_.empty()) return;
    // most starts at 1, so bar heights never divide by zero when every day is empty; the top label
    // then reads 1.
    int most = 1;
    for (const record::DayCount& d : days_) most = std::max(most, d.characters);
    // Room is left on the left for the axis numbers and at the bottom for the dates.
    const QRectF area = QRectF(rect()).adjusted(24, 10, -8, -20);
    const double step = area.width() / double(days_.size());
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QRectF(0, area.top() - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter, QString::number(most));
    painter.drawText(QRectF(0, area.bottom() - 6, 22, 12), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    for (std::size_t i = 0; i < days_.size(); ++i) {
        // Example: with most = 8, a day of 4 characters gets half the area's height.
        const double h = area.height() * days_[i].characters / most;
        // Each bar takes the middle 70% of its step, leaving 15% on either side.
        const QRectF bar(area.left() + i * step + step * 0.15, area.bottom() - h, step * 0.7, h);
        painter.fillRect(bar, QColor(70, 130, 210));
        // The date under every seventh bar, counted back from today.
        if ((days_.size() - 1 - i) % 7 == 0) {
            // With 30 days this labels indices 29, 22, 15, 8 and 1, so the leftmost day has no
            // date; the Julian day number is turned back into a calendar date.
            const QDate date = QDate::fromJulianDay(days_[i].day);
            painter.drawText(QRectF(bar.center().x() - 20, area.bottom() + 3, 40, 14), Qt::AlignCenter,
                             date.toString(QStringLiteral("M/d")));
        }
    }
}

HardestList::HardestList(QWidget* parent, const QString& caption) : QWidget(parent) {
    setObjectName(QStringLiteral("hardestList"));
    Name(*this, caption);
}

void HardestList::Show(const std::vector<record::Hard>& hardest) {
    hardest_ = hardest;
    update();
}

void HardestList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintCard(*this, painter);
    constexpr int kColumns = 10;
    // Ten equal columns and two equal rows, matching the twenty characters the report gathers.
    const double w = (width() - 8) / double(kColumns);
    const double h = (height() - 8) / 2.0;
    QFont number = font();
    number.setPixelSize(10);
    for (std::size_t i = 0; i < hardest_.size(); ++i) {
        const QRectF cell(4 + (i % kColumns) * w, 4 + (i / kColumns) * h, w, h);
        painter.setPen(QColor(200, 40, 40));
        // The character is sized to 55% of the cell's shorter side and drawn in the cell's upper
        // 70%; the number sits in its lower 35%.
        painter.setFont(Kai(int(std::min(w, h) * 0.55)));
        painter.drawText(cell.adjusted(0, 0, 0, -h * 0.3), Qt::AlignCenter, hardest_[i].character);
        painter.setPen(QColor(90, 90, 90));
        painter.setFont(number);
        painter.drawText(cell.adjusted(0, h * 0.65, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(hardest_[i].MissesPerAttempt(), 'f', 1));
    }
    // Drawn over the whole widget when no character has a miss yet.
    if (hardest_.empty()) {
        painter.setPen(QColor(90, 90, 90));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("还没有写错过的字"));
    }
}

}  // namespace kiwaro::settings
