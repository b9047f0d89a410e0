#pragma once
// Beside the pad, the selected character's state in the learning record as up to three small
// stars: none for 没写过, one for 学习中 (two once it was written cleanly on one day), three for
// 会写. Its accessible name and tooltip are the state's name.
#include <QWidget>

#include "record/record.h"

namespace kiwaro::lesson {

// How many of the three stars a standing earns.
int StarsFor(const record::Standing& standing);

class RecordStars : public QWidget {
public:
    explicit RecordStars(QWidget* parent);
    void Show(const record::Standing& standing);
    int Stars() const { return stars_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int stars_ = 0;
};

}  // namespace kiwaro::lesson
