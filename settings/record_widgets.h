#pragma once
// The painted parts of the parent's view of the learning record. Each has an accessible name
// equal to the heading shown above it.
#include <QWidget>

#include <vector>

#include "record/record.h"

namespace kiwaro::settings {

// The colour of a state in the grid and its legend.
QColor StateColour(record::State state);

// A grade's characters in list order, each cell in its state's colour; a cell's tooltip names
// the character and its state.
class CharacterGrid : public QWidget {
public:
    CharacterGrid(QWidget* parent, const QString& caption);
    void Show(const QStringList& characters, const std::vector<record::State>& states);
    // The cell side in pixels, and the cell of a character (an empty rect when it has none).
    int Cell() const { return cell_; }
    QRect CellOf(const QString& character) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();
    QRect CellAt(int index) const;
    QStringList characters_;
    std::vector<record::State> states_;
    int cell_ = 0, columns_ = 1;
};

// Characters written per day, one bar a day, today at the right.
class DayChart : public QWidget {
public:
    DayChart(QWidget* parent, const QString& caption);
    void Show(const std::vector<record::DayCount>& days);
    const std::vector<record::DayCount>& Days() const { return days_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<record::DayCount> days_;
};

// The hardest characters, most misses per attempt first, each with that number under it.
class HardestList : public QWidget {
public:
    HardestList(QWidget* parent, const QString& caption);
    void Show(const std::vector<record::Hard>& hardest);
    const std::vector<record::Hard>& Hardest() const { return hardest_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<record::Hard> hardest_;
};

}  // namespace kiwaro::settings
