// The skin bundle loads under ":/skin" and really changes how the controls look.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>
#include <functional>
#include <memory>

#include "art/qt_app.h"

namespace kiwaro::art {
namespace {

using kiwaro::testing::App;

class Skin : public ::testing::Test {
protected:
    // Runs once for the suite. It registers the skin bundle file under /skin and reads style.qss
    // as UTF-8 into style_. A failed registration or a failed open stops the setup;
    // TearDownTestSuite unregisters the bundle.
    static void SetUpTestSuite() {
        App();
        file_ = QStringLiteral(KIWARO_SKIN_FILE);
        ASSERT_TRUE(QResource::registerResource(file_, QStringLiteral("/skin"))) << file_.toStdString();
        QFile qss(QStringLiteral(":/skin/style.qss"));
        ASSERT_TRUE(qss.open(QIODevice::ReadOnly));
        style_ = QString::fromUtf8(qss.readAll());
    }
    static void TearDownTestSuite() { QResource::unregisterResource(file_, QStringLiteral("/skin")); }

    // The control drawn on a panel, once plain and once with the skin's style sheet on the panel.
    static std::pair<QImage, QImage> PlainAndSkinned(const std::function<QWidget*(QWidget*)>& make, QSize size) {
        std::pair<QImage, QImage> out;
        for (bool skinned : {false, true}) {
            // A fresh panel on each pass, 20 pixels larger each way, with the control at (10, 10).
            // The plain pass leaves nothing behind, and the style sheet is on the panel before the
            // control is made, so the control inherits it.
            QWidget panel;
            panel.resize(size + QSize(20, 20));
            if (skinned) panel.setStyleSheet(style_);
            QWidget* control = make(&panel);
            control->setGeometry(QRect(QPoint(10, 10), size));
            // grab() renders just the control. The result is converted to RGB32 so that both
            // renders compare pixel for pixel in one format.
            panel.show();
            (skinned ? out.second : out.first) = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        return out;
    }

    // The share of pixels that differ, or 1 when the sizes differ. For a 70 × 25 button, 350
    // changed pixels out of 1750 give exactly 0.2.
    static double ChangedShare(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return 1;
        int changed = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
        }
        return double(changed) / (a.width() * a.height());
    }

    // Filled once in SetUpTestSuite and read by every test in the suite, including the
    // parameterised ones.
    static inline QString file_;
    static inline QString style_;
};

TEST_F(Skin, EveryImageTheStyleSheetNamesIsInTheBundle) {
    // Captures whatever lies between url( and ). Each path must sit under :/skin/images/ and load
    // as an image, and at least one must be named.
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    int images = 0;
    for (const QRegularExpressionMatch& m : url.globalMatch(style_)) {
        const QString path = m.captured(1);
        EXPECT_TRUE(path.startsWith(u":/skin/images/")) << path.toStdString();
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString() << " is missing or no picture";
        ++images;
    }
    EXPECT_GT(images, 0);
}

struct Control {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
    QSize size;
};

void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

// Deriving from Skin gives the parameterised tests the same suite setup, so the bundle and style_
// are ready for them.
class SkinnedControl : public Skin, public ::testing::WithParamInterface<Control> {};

TEST_P(SkinnedControl, LooksDifferentWithTheSkin) {
    const auto [plain, skinned] = PlainAndSkinned(GetParam().make, GetParam().size);
    // With the skin, more than a fifth of the control's pixels must change.
    EXPECT_GT(ChangedShare(plain, skinned), 0.2) << GetParam().name;
}

// Sizes are the windows' own: a 70 x 25 button, the lesson's character list, a name box, the grade drop-down.
INSTANTIATE_TEST_SUITE_P(
    Art, SkinnedControl,
    ::testing::Values(
        Control{"button", [](QWidget* p) { return new QPushButton(QStringLiteral("一年级识字"), p); }, {70, 25}},
        Control{"list",
                [](QWidget* p) {
                    auto* list = new QListWidget(p);
                    for (const char* c : {"一", "二", "三", "上", "下"}) list->addItem(QString::fromUtf8(c));
                    // Selecting row 1 gives both renders a highlighted row, so the skin's
                    // selection colours are covered.
                    list->setCurrentRow(1);
                    return list;
                },
                {49, 120}},
        Control{"text box", [](QWidget* p) { return new QLineEdit(QStringLiteral("小明"), p); }, {169, 25}},
        Control{"drop-down",
                [](QWidget* p) {
                    auto* combo = new QComboBox(p);
                    combo->addItems({QStringLiteral("一年级识字"), QStringLiteral("二年级识字")});
                    return combo;
                },
                {113, 20}}),
    [](const auto& info) {
        // Turns the case names into test names by replacing spaces and hyphens with underscores:
        // "text box" becomes "text_box" and "drop-down" becomes "drop_down".
        std::string name = info.param.name;
        for (char& c : name) c = c == ' ' || c == '-' ? '_' : c;
        return name;
    });

TEST_F(Skin, ButtonFaceIsSunnyYellow) {
    const auto [plain, skinned] = PlainAndSkinned(
        [](QWidget* p) { return new QPushButton(QStringLiteral("  "), p); }, {70, 25});
    // The caption is blank, so no glyph covers the centre (35, 12) of the 70 × 25 button. There
    // the face must be strongly red and green but low in blue.
    const QRgb face = skinned.pixel(35, 12);
    EXPECT_GT(qRed(face), 230);
    EXPECT_GT(qGreen(face), 170);
    EXPECT_LT(qBlue(face), 140);
    // The top-middle pixel lies on the outline; a channel sum under 300 means it is dark.
    const QRgb rim = skinned.pixel(35, 0);
    EXPECT_LT(qRed(rim) + qGreen(rim) + qBlue(rim), 300) << "the button has a dark outline";
}

// The windows' focus boxes are text boxes without a frame; the skin must not draw one round them.
TEST_F(Skin, FramelessTextBoxStaysFrameless) {
    const auto [plain, skinned] = PlainAndSkinned(
        [](QWidget* p) {
            auto* box = new QLineEdit(p);
            box->setFrame(false);
            return box;
        },
        {41, 18});
    // The top-left corner must stay light (a channel sum over 600), and the skin may change under
    // 5% of the box's pixels.
    const QRgb rim = skinned.pixel(0, 0);
    EXPECT_GT(qRed(rim) + qGreen(rim) + qBlue(rim), 600) << "a dark frame was drawn";
    EXPECT_LT(ChangedShare(plain, skinned), 0.05);
}

}  // namespace
}  // namespace kiwaro::art
