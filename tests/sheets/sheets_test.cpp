// The practice sheets, saved as a PDF and looked at the way a parent's printer sees them: the
// pages rendered by pdftoppm, whose pixels must show the grids where the cells are and the
// strokes inside their cells; and the file's text, fonts and images through poppler's tools.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "lesson/strokes/outline_table.h"
#include "lesson/strokes/stroke_colours.h"
#include "platform/failure/failure.h"
#include "sheets/practice_sheet.h"
#include "sheets/sheet_set.h"

namespace kiwaro::sheets {
namespace {

// One QGuiApplication for the whole test program, made before the first test and destroyed after
// the last, since painting text into a PDF needs a GUI application.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // argc and argv are static because QGuiApplication keeps references to them for its whole
        // life; locals would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "sheets_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// Registered at namespace scope so gtest has the environment before tests run; gtest owns the
// pointer.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// At 100 dots per inch one millimetre is about 3.94 pixels.
constexpr int kDpi = 100;

// Runs a poppler command-line tool and returns its standard output. Failures are recorded with
// EXPECT rather than ASSERT, so the test goes on with whatever output there was.
QString Poppler(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

SheetCharacter Character(const char* utf8, const char* reading) {
    const QString c = QString::fromUtf8(utf8);
    // The first code point keys the outline table; value(0) gives 0 on an empty string instead of
    // reading past the end.
    return {c, QString::fromUtf8(reading), strokes::ProgramOutlines().Find(c.toUcs4().value(0))};
}

// What a pixel of the rendered page shows.
enum class Ink { Paper, Grid, Pen, Written, Traced, Other };
// The tests are tried in order, so a near-white grey over 245 counts as Paper before it could
// count as Traced. Worked cases: (255,255,255) is Paper, (200,200,200) is Traced, (40,40,80) is
// Written since b exceeds r by more than 8 while r and g stay under 120.
Ink Classify(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 245 && g > 245 && b > 245) return Ink::Paper;
    if (g > r + 30 && g > b + 20) return Ink::Grid;
    if (r > 180 && r > g + 60 && r > b + 90) return Ink::Pen;
    if (std::abs(r - g) < 8 && std::abs(g - b) < 8 && r >= 120) return Ink::Traced;
    if (r < 120 && b > r + 8 && g < 120) return Ink::Written;
    return Ink::Other;
}

class SheetsTest : public ::testing::Test {
protected:
    // Saves the sheets and renders page `page` (from 1).
    QImage Page(const std::vector<SheetCharacter>& characters, int page) {
        // Writes over any earlier file at the same path, then renders it.
        SaveSheetsPdf(Pdf().toStdString(), heading_, characters);
        return Rendered(page);
    }
    // Page `page` (from 1) of the PDF file as it stands.
    QImage Rendered(int page) {
        const QString prefix = dir_.filePath(QStringLiteral("page"));
        // With -f and -l both set to the page and -singlefile, pdftoppm writes exactly prefix.png
        // with no page-number suffix.
        Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"), QString::number(page),
                                         QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), Pdf(), prefix});
        QImage image(prefix + QStringLiteral(".png"));
        // kPageWidth is in millimetres: A4's 210 mm / 25.4 × 100 ≈ 826.8 pixels, so a one-pixel
        // tolerance covers rounding.
        EXPECT_NEAR(image.width(), kPageWidth / 25.4 * kDpi, 1) << "an A4 page";
        EXPECT_NEAR(image.height(), kPageHeight / 25.4 * kDpi, 1) << "an A4 page, portrait";
        // Converted so pixel() gives plain RGB values for Classify whatever format the PNG loaded
        // in.
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QString Pdf() const { return dir_.filePath(QStringLiteral("sheets.pdf")); }
    void ExpectGridsWhereTheCellsAre(const QImage& image, const std::vector<SheetCharacter>& characters);

    static QRect Pixels(const QRectF& mm) {
        const double k = kDpi / 25.4;
        // Each edge is rounded on its own and right and bottom become inclusive by subtracting
        // one: 10 to 20 mm gives pixels 39 through 78.
        return QRect(QPoint(std::lround(mm.left() * k), std::lround(mm.top() * k)), QPoint(std::lround(mm.right() * k) - 1, std::lround(mm.bottom() * k) - 1));
    }
    // The pixels of `ink` in the rectangle, shrunk by `inset` pixels on every side.
    static int Count(const QImage& image, const QRect& rect, Ink ink, int inset = 0) {
        int n = 0;
        // An inset of more than half the size leaves top above bottom, so the loops do not run and
        // the count is 0.
        const QRect r = rect.adjusted(inset, inset, -inset, -inset);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) n += Classify(image.pixel(x, y)) == ink;
        }
        return n;
    }
    // The bounding box of the pixels of `ink` inside the cell (its grid lines left out).
    static QRect Box(const QImage& image, const QRect& cell, Ink ink) {
        // Stays a null rect when no pixel matches, which callers test with isEmpty; each hit grows
        // it by a 1×1 union.
        QRect box;
        for (int y = cell.top() + 2; y <= cell.bottom() - 2; ++y) {
            for (int x = cell.left() + 2; x <= cell.right() - 2; ++x) {
                if (Classify(image.pixel(x, y)) == ink) box |= QRect(x, y, 1, 1);
            }
        }
        return box;
    }
    // The share of points along the line, from a to b in millimetres, where a grid line shows
    // (within a pixel).
    static double GridAlong(const QImage& image, QPointF a, QPointF b) {
        const double k = kDpi / 25.4;
        int found = 0;
        constexpr int kSteps = 60;
        // Samples 61 evenly spaced points including both ends and counts a hit when any pixel of
        // the 3×3 block around the point is grid ink, so anti-aliasing or half-pixel rounding of
        // the line does not miss it.
        for (int i = 0; i <= kSteps; ++i) {
            const QPointF p = (a + (b - a) * (static_cast<double>(i) / kSteps)) * k;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const QPoint q(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
                    // Neighbours off the image count as misses instead of reading outside it.
                    near = image.rect().contains(q) && Classify(image.pixel(q)) == Ink::Grid;
                }
            }
            found += near;
        }
        // For example 58 hits of 61 gives about 0.951.
        return static_cast<double>(found) / (kSteps + 1);
    }

    QTemporaryDir dir_;
    SheetHeading heading_{QStringLiteral("小明"), QDate(2026, 12, 14)};
};

// A device that keeps its margins, as a printer keeps the edge it cannot print on: its painting
// starts at the printable area's corner.
class MarginedPdf : public QPdfWriter {
public:
    explicit MarginedPdf(const QString& file) : QPdfWriter(file) {
        // The layout is set through the base class once, and the override below refuses every
        // later change, so painting code that tries its own layout keeps these margins and must
        // allow for the shifted origin itself.
        QPdfWriter::setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(9, 7, 5, 11), QPageLayout::Millimeter));
    }
    bool setPageLayout(const QPageLayout&) override { return false; }
};

TEST_F(SheetsTest, GridLinesStandWhereTheCellsAre) {
    const std::vector<SheetCharacter> characters{Character("米", "mǐ"), Character("十", "shí")};
    // The same check runs on the plain saved PDF and on the margined device; both must put the
    // grids at the laid-out millimetres.
    for (const bool margins : {false, true}) {
        if (margins) {
            // Scoped to this branch so the writer is destroyed, and its file finished, before the
            // page is rendered.
            MarginedPdf printer(Pdf());
            PaintSheets(printer, heading_, characters);
        } else {
            SaveSheetsPdf(Pdf().toStdString(), heading_, characters);
        }
        ExpectGridsWhereTheCellsAre(Rendered(1), characters);
    }
}

void SheetsTest::ExpectGridsWhereTheCellsAre(const QImage& image, const std::vector<SheetCharacter>& characters) {
    // Only the first page is checked; at() throws if LayOut gave no pages.
    const PagePlaces page = LayOut(characters).at(0);
    ASSERT_EQ(page.blocks.size(), 2u);
    for (const BlockPlaces& block : page.blocks) {
        // The flag is true only for practice cells, which must carry diagonals.
        std::vector<std::pair<QRectF, bool>> grids{{block.model, false}};  // with or without diagonals
        for (const QRectF& cell : block.practice) grids.emplace_back(cell, true);
        for (const QRectF& cell : block.order) grids.emplace_back(cell, false);
        for (const auto& [cell, diagonals] : grids) {
            for (const auto& [a, b] : {std::pair{cell.topLeft(), cell.topRight()}, std::pair{cell.topRight(), cell.bottomRight()},
                                       std::pair{cell.bottomRight(), cell.bottomLeft()}, std::pair{cell.bottomLeft(), cell.topLeft()}}) {
                // More than 0.95 of 61 samples means at least 58 must hit.
                EXPECT_GT(GridAlong(image, a, b), 0.95) << "a cell's edge is a solid line";
            }
            const QPointF c = cell.center();
            const double across = GridAlong(image, {cell.left(), c.y()}, {cell.right(), c.y()});
            // The middle line across the cell only has to show on more than 40 % of samples, a
            // looser bar than the edges.
            EXPECT_GT(across, 0.4);
            // The diagonal starts and ends 1 mm inside the corners so the edge lines meeting there
            // do not count as diagonal hits.
            const double diagonal = GridAlong(image, cell.topLeft() + QPointF(1, 1), cell.bottomRight() - QPointF(1, 1));
            if (diagonals) {
                EXPECT_GT(diagonal, 0.4) << "a 米字格 has its diagonals";
            } else if (cell.width() > 10) {
                EXPECT_LT(diagonal, 0.2) << "a 田字格 has none";
            }
        }
    }
    // Between the blocks and in the margins the paper is empty.
    const QRectF gap(page.blocks[0].model.left(), page.blocks[0].model.bottom() + 0.5, kPageWidth - 2 * page.blocks[0].model.left(),
                     page.blocks[1].reading.top() - page.blocks[0].model.bottom() - 1);
    EXPECT_EQ(Count(image, Pixels(gap), Ink::Paper), Pixels(gap).width() * Pixels(gap).height());
    // A strip 12 mm wide along the left edge, from 30 mm down for 250 mm, must be all paper too.
    EXPECT_EQ(Count(image, Pixels(QRectF(0, 30, 12, 250)), Ink::Paper), Pixels(QRectF(0, 30, 12, 250)).width() * Pixels(QRectF(0, 30, 12, 250)).height());
}

TEST_F(SheetsTest, TheStrokeOrderStripAddsOneStrokeACellTheNewestInThePenColour) {
    // 十: a 横, then a 竖.
    const std::vector<SheetCharacter> characters{Character("十", "shí")};
    const QImage image = Page(characters, 1);
    // LayOut is called again with the same characters and must give the same places the painting
    // used.
    const BlockPlaces block = LayOut(characters).at(0).blocks.at(0);
    ASSERT_EQ(block.order.size(), 2u);
    const QRect first = Pixels(block.order[0]), second = Pixels(block.order[1]);
    const QRect heng = Box(image, first, Ink::Pen);
    ASSERT_FALSE(heng.isEmpty());
    EXPECT_GT(heng.width(), first.width() * 0.6) << "the first cell shows the 横 in the pen colour";
    EXPECT_LT(heng.height(), first.height() * 0.25);
    // The 2-pixel inset keeps the cell's border out of the count.
    EXPECT_EQ(Count(image, first, Ink::Written, 2), 0) << "and nothing written before it";
    const QRect shu = Box(image, second, Ink::Pen);
    ASSERT_FALSE(shu.isEmpty());
    EXPECT_GT(shu.height(), second.height() * 0.6) << "the second cell's newest stroke is the 竖";
    EXPECT_LT(shu.width(), second.width() * 0.25);
    const QRect written = Box(image, second, Ink::Written);
    EXPECT_GT(written.width(), second.width() * 0.5) << "the 横 stays, in the movies' written colour";
    // The strokes of the strip keep to their cells: no pen colour anywhere else on the page.
    int penOutside = Count(image, image.rect(), Ink::Pen) - Count(image, first, Ink::Pen) - Count(image, second, Ink::Pen);
    EXPECT_EQ(penOutside, 0);
}

TEST_F(SheetsTest, TheFirstPracticeCellsAreTracedFadingAndTheRestEmpty) {
    const std::vector<SheetCharacter> characters{Character("米", "mǐ")};
    const QImage image = Page(characters, 1);
    const BlockPlaces block = LayOut(characters).at(0).blocks.at(0);
    ASSERT_EQ(block.practice.size(), static_cast<std::size_t>(kPracticeCells));
    // Starts below any channel value so the first traced cell passes.
    int lastDarkest = -1;
    for (int i = 0; i < kPracticeCells; ++i) {
        const QRect cell = Pixels(block.practice[static_cast<std::size_t>(i)]);
        const int traced = Count(image, cell, Ink::Traced, 2);
        // Cells from kTracedCells on must carry no traced grey at all.
        if (i >= kTracedCells) {
            EXPECT_EQ(traced, 0) << "cell " << i << " is left for the child";
            continue;
        }
        // More than a twentieth of the cell must be traced grey: in a 60×60 cell that is over 180
        // pixels.
        EXPECT_GT(traced, cell.width() * cell.height() / 20) << "cell " << i << " holds the traced character";
        // The character fills the cell as the data's box does: 米 reaches near every side.
        const QRect box = Box(image, cell, Ink::Traced);
        EXPECT_GT(box.width(), cell.width() * 0.6) << i;
        EXPECT_GT(box.height(), cell.height() * 0.6) << i;
        EXPECT_TRUE(cell.contains(box)) << i;
        // Darkness is read from the red channel alone, which for Traced pixels stays within 8 of
        // green and blue; a higher minimum means a lighter cell.
        int darkest = 255;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                if (Classify(image.pixel(x, y)) == Ink::Traced) darkest = std::min(darkest, qRed(image.pixel(x, y)));
            }
        }
        EXPECT_GT(darkest, lastDarkest) << "cell " << i << " is lighter than the one before";
        lastDarkest = darkest;
    }
    // Nothing of the traced character strays from its cells.
    QRect traced, row;
    for (int i = 0; i < kTracedCells; ++i) traced |= Pixels(block.practice[static_cast<std::size_t>(i)]);
    for (const QRectF& cell : block.practice) row |= Pixels(cell);
    // The row's bounds are widened by 12 pixels left, right and below; traced pixels counted there
    // must equal those inside the traced cells, so none fall between or beside them.
    EXPECT_EQ(Count(image, row.adjusted(-12, 0, 12, 12), Ink::Traced), Count(image, traced, Ink::Traced));
}

TEST_F(SheetsTest, TextIsTextAndStrokesArePathsInEmbeddedFonts) {
    std::vector<SheetCharacter> characters{Character("米", "mǐ"), Character("龙", "lóng"), Character("绿", "lǜ")};
    // A character the table lacks still gets its block: text, grids, no strokes.
    characters.push_back({QStringLiteral("兮"), QString(), {}});
    SaveSheetsPdf(Pdf().toStdString(), heading_, characters);
    const QString text = Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf(), QStringLiteral("-")});
    // pdftotext must find each string as text, so heading, readings and the page counter are real
    // text, not drawn shapes.
    for (const char* expected : {"小明的字帖", "2026年12月14日", "米", "mǐ", "龙", "lóng", "绿", "lǜ", "兮", "第 1 页 / 共 1 页"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in:\n" << text.toStdString();
    }
    // pdfimages -list prints two header lines before one line per image, so exactly two newlines
    // means no image.
    EXPECT_EQ(Poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf()}).count(QLatin1Char('\n')), 2) << "no picture at all";
    // mid(2) drops pdffonts' header and rule lines, leaving one line per font whose embedded
    // column must read yes.
    const QStringList fonts = Poppler(QStringLiteral("pdffonts"), {Pdf()}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) EXPECT_TRUE(font.contains(QStringLiteral(" yes "))) << "embedded: " << font.toStdString();
}

TEST_F(SheetsTest, HowManyPagesAndWhatTheHeadingSays) {
    struct Case {
        const char* name;
        int characters;
        QString child;
        int pages;
        const char* heading;
    };
    // Six characters fit one page and a seventh starts a second; 75 are cut to 60, filling 10
    // pages at six a page. An empty child name leaves the heading without a name.
    for (const Case& c : {Case{"one page", 6, QStringLiteral("小明"), 1, "小明的字帖"}, Case{"a second page", 7, QString(), 2, "字帖"},
                          Case{"at most 60 characters", 75, QStringLiteral("小红"), 10, "小红的字帖"}}) {
        std::vector<SheetCharacter> characters(static_cast<std::size_t>(c.characters), Character("十", "shí"));
        EXPECT_EQ(LayOut(characters).size(), static_cast<std::size_t>(c.pages)) << c.name;
        SaveSheetsPdf(Pdf().toStdString(), {c.child, QDate(2026, 1, 5)}, characters);
        const QString info = Poppler(QStringLiteral("pdfinfo"), {Pdf()});
        // The trailing newline keeps a count of 1 from matching 10.
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.pages)))) << c.name << info.toStdString();
        // 595 × 842 points is A4 in PDF units.
        EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts (A4)"))) << info.toStdString();
        // Only the last page's text is read, so the heading must be repeated there too.
        const QString last = Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(c.pages), Pdf(), QStringLiteral("-")});
        EXPECT_TRUE(last.startsWith(QString::fromUtf8(c.heading))) << c.name << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("2026年1月5日"))) << c.name;
    }
}

TEST_F(SheetsTest, ASaveThatCannotBeDoneIsAFailureAndLeavesTheOldFile) {
    // A path inside a folder that does not exist must throw Failure.
    EXPECT_THROW(SaveSheetsPdf(dir_.filePath(QStringLiteral("no such folder/sheets.pdf")).toStdString(), heading_, {Character("十", "shí")}), Failure);
    QFile old(Pdf());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept");
    old.close();
    // With no characters SaveSheetsPdf must leave an existing file untouched.
    SaveSheetsPdf(Pdf().toStdString(), heading_, {});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("kept")) << "no characters: nothing written";
}

TEST(ChooseCharacters, TakesEachCharacterOnceInOrderAndAtMostSixty) {
    QStringList grade;
    // 70 consecutive code points from 一 on, ten more than the cap.
    for (char16_t c = u'一'; grade.size() < 70; ++c) grade << QString(QChar(c));
    const QStringList twice{QStringLiteral("米"), QStringLiteral("十"), QStringLiteral("米"), QStringLiteral("大")};
    const auto learning = [](const QString& c) { return c == QStringLiteral("十") || c == QStringLiteral("大"); };
    // Passed in and returned as given for the Hardest choice, even with 龙 absent from the list.
    const QStringList hardest{QStringLiteral("龙"), QStringLiteral("米")};
    struct Case {
        const char* name;
        SheetChoice choice;
        QStringList grade;
        QStringList want;
    };
    const Case cases[] = {
        {"the grade, a character listed twice once", SheetChoice::Grade, twice, {QStringLiteral("米"), QStringLiteral("十"), QStringLiteral("大")}},
        {"the grade, cut at 60", SheetChoice::Grade, grade, grade.mid(0, kMostCharacters)},
        {"学习中 only, in list order", SheetChoice::Learning, twice, {QStringLiteral("十"), QStringLiteral("大")}},
        {"nothing 学习中", SheetChoice::Learning, grade, {}},
        {"the hardest, whatever the grade", SheetChoice::Hardest, twice, hardest},
        {"no list", SheetChoice::Grade, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseCharacters(c.choice, c.grade, learning, hardest), c.want) << c.name;
}

TEST(SheetCharactersOf, TakesReadingsAndOutlinesFromTheProgramsTables) {
    // The result keeps input order, one entry per character.
    const auto sheet = SheetCharactersOf({QStringLiteral("十"), QStringLiteral("兮")});
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[0].reading, QStringLiteral("shí"));
    EXPECT_EQ(sheet[0].strokes.size(), 2u);
    EXPECT_TRUE(sheet[1].reading.isEmpty()) << "a character the tables lack gets its block without reading or strokes";
    EXPECT_TRUE(sheet[1].strokes.empty());
}

}  // namespace
}  // namespace kiwaro::sheets
