#include <QWidget>

#include "qt_app.h"
#include "shell/application.h"

namespace kiwaro::shell {
namespace {

using testing::ShellTest;

class CountsPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// Work put off until the first window is on screen runs then, once, and not before.
TEST_F(ShellTest, AfterFirstPaintRunsOnceTheFirstWindowIsDrawn) {
    CountsPaints window;
    int runs = 0;
    int paintsBefore = -1;
    AfterFirstPaint([&] {
        ++runs;
        paintsBefore = window.paints;
    });
    QTest::qWait(50);
    EXPECT_EQ(runs, 0) << "ran with nothing drawn";
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(testing::WaitFor([&] { return runs > 0; }));
    EXPECT_GE(paintsBefore, 1) << "ran before the paint it waits for";
    window.update();
    ASSERT_TRUE(testing::WaitFor([&] { return window.paints > paintsBefore; }));
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kiwaro::shell
