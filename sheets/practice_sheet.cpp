#include "sheets/practice_sheet.h"

#include <QBuffer>
#include <QFont>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "lesson/strokes/stroke_colours.h"
#include "platform/failure/failure.h"
#include "platform/text/textfile.h"

namespace kiwaro::sheets {
namespace {

// The page's plan, in millimetres.
constexpr double kMargin = 15;          // left and right
constexpr double kTop = 12;             // the heading's top
constexpr double kHeadingHeight = 10;
constexpr double kFirstBlock = 27;
constexpr double kReadingBand = 7;      // above the model cell
constexpr double kModelCell = 30;
constexpr double kBlockPitch = 42;      // block to block
constexpr int kBlocksPerPage = 6;
constexpr double kRightColumn = kMargin + kModelCell + 5;  // the strip and the practice cells
constexpr double kPracticeCell = 18;
constexpr double kOrderCell = 8;
constexpr double kOrderGap = 1;         // between two lines of the strip

const QColor kGrid{52, 150, 86};        // the exercise books' green
const QColor kInk{20, 20, 20};
// The traced practice cells, fading from the first to the last.
const QColor kTraced[kTracedCells] = {QColor(160, 160, 160), QColor(195, 195, 195), QColor(222, 222, 222)};

QFont Font(const QStringList& families, double millimetres) {
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(millimetres / 25.4 * 72);
    return font;
}
QFont Kaiti(double millimetres) {
    return Font({QStringLiteral("楷体_GB2312"), QStringLiteral("AR PL KaitiM GB")}, millimetres);
}
QFont Latin(double millimetres) { return Font({QStringLiteral("DejaVu Sans")}, millimetres); }

// Millimetres on the page to the device's pixels, whose origin is the printable area's corner.
class Page {
public:
    Page(QPainter& painter, const QPagedPaintDevice& device) : p_(painter) {
        const QRectF printable = device.pageLayout().paintRect(QPageLayout::Millimeter);
        toDevice_ = QTransform::fromScale(device.logicalDpiX() / 25.4, device.logicalDpiY() / 25.4)
                        .translate(-printable.left(), -printable.top());
    }
    QRectF Rect(const QRectF& mm) const { return toDevice_.mapRect(mm); }
    double Length(double mm) const { return toDevice_.m11() * mm; }

    void Text(const QRectF& mm, const QFont& font, const QColor& colour, int flags, const QString& text) {
        p_.setFont(font);
        p_.setPen(colour);
        p_.drawText(Rect(mm), flags, text);
    }
    void Line(const QPointF& a, const QPointF& b, const QPen& pen) {
        p_.setPen(pen);
        p_.drawLine(toDevice_.map(a), toDevice_.map(b));
    }
    // The strokes `from` up to `to`, in `colour`, fitted into the cell. Their points are put on
    // whole device pixels: a PDF writes such a point in a few digits rather than nine, which
    // makes a sheet's file a third smaller and quicker to compress, and at the PDF writer's
    // resolution a pixel is a fiftieth of a millimetre.
    void Strokes(const QRectF& cell, const strokes::Outlines& outlines, std::size_t from, std::size_t to, const QColor& colour) {
        const double scale = cell.width() / strokes::kOutlineBox;
        const QTransform place = QTransform::fromScale(scale, scale).translate(cell.left() / scale, cell.top() / scale) * toDevice_;
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour);
        for (std::size_t s = from; s < to && s < outlines.size(); ++s) {
            QPainterPath path = place.map(outlines[s]);
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                path.setElementPositionAt(i, std::round(e.x), std::round(e.y));
            }
            p_.drawPath(path);
        }
    }
    // The outer box and the dashed guide lines: the middle cross, and for a 米字格 the diagonals.
    void Grid(const QRectF& cell, double outer, double inner, bool diagonals) {
        QPen guide(kGrid, Length(inner), Qt::CustomDashLine, Qt::FlatCap);
        guide.setDashPattern({6, 4});
        const QPointF c = cell.center();
        Line({cell.left(), c.y()}, {cell.right(), c.y()}, guide);
        Line({c.x(), cell.top()}, {c.x(), cell.bottom()}, guide);
        if (diagonals) {
            Line(cell.topLeft(), cell.bottomRight(), guide);
            Line(cell.topRight(), cell.bottomLeft(), guide);
        }
        p_.setPen(QPen(kGrid, Length(outer), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(Rect(cell));
    }

private:
    QPainter& p_;
    QTransform toDevice_;
};

QString HeadingText(const SheetHeading& heading) {
    return heading.name.isEmpty() ? QStringLiteral("字帖") : QStringLiteral("%1的字帖").arg(heading.name);
}

void PaintBlock(Page& page, const BlockPlaces& places, const SheetCharacter& c) {
    page.Text(places.reading, Latin(4.2), kInk, Qt::AlignCenter, c.reading);
    page.Grid(places.model, 0.45, 0.18, false);
    page.Text(places.model, Kaiti(kModelCell * 0.8), kInk, Qt::AlignCenter, c.character);
    for (std::size_t s = 0; s < places.order.size(); ++s) {
        page.Grid(places.order[s], 0.2, 0.1, false);
        page.Strokes(places.order[s], c.strokes, 0, s, strokes::kWrittenStroke);
        page.Strokes(places.order[s], c.strokes, s, s + 1, strokes::kPenColour);
    }
    for (std::size_t i = 0; i < places.practice.size(); ++i) {
        page.Grid(places.practice[i], 0.35, 0.15, true);
        if (i < std::size(kTraced)) page.Strokes(places.practice[i], c.strokes, 0, c.strokes.size(), kTraced[i]);
    }
}

}  // namespace

std::vector<PagePlaces> LayOut(const std::vector<SheetCharacter>& characters) {
    std::vector<PagePlaces> pages;
    const std::size_t count = std::min<std::size_t>(characters.size(), kMostCharacters);
    const double right = kPageWidth - kMargin;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % kBlocksPerPage == 0) {
            pages.push_back({QRectF(kMargin, kTop, right - kMargin, kHeadingHeight), {},
                             QRectF(kMargin, kPageHeight - 15, right - kMargin, 6)});
        }
        const double top = kFirstBlock + static_cast<double>(i % kBlocksPerPage) * kBlockPitch;
        BlockPlaces b;
        b.reading = QRectF(kMargin, top, kModelCell, kReadingBand);
        b.model = QRectF(kMargin, top + kReadingBand, kModelCell, kModelCell);
        // The strip fills lines from the top of the block down to the practice cells; a
        // character with more strokes than two lines hold gets smaller cells.
        const double width = right - kRightColumn;
        const double practiceTop = b.model.bottom() - kPracticeCell;
        const std::size_t strokes = characters[i].strokes.size();
        double cell = kOrderCell;
        std::size_t perLine = static_cast<std::size_t>(width / cell);
        for (; strokes > 0; cell *= 0.9, perLine = static_cast<std::size_t>(width / cell)) {
            const std::size_t lines = (strokes + perLine - 1) / perLine;
            if (static_cast<double>(lines) * (cell + kOrderGap) <= practiceTop - top) break;
        }
        for (std::size_t s = 0; s < strokes; ++s) {
            b.order.emplace_back(kRightColumn + static_cast<double>(s % perLine) * cell,
                                 top + static_cast<double>(s / perLine) * (cell + kOrderGap), cell, cell);
        }
        for (int k = 0; k < kPracticeCells; ++k) b.practice.emplace_back(kRightColumn + k * kPracticeCell, practiceTop, kPracticeCell, kPracticeCell);
        pages.back().blocks.push_back(std::move(b));
    }
    return pages;
}

void PaintSheets(QPagedPaintDevice& device, const SheetHeading& heading, const std::vector<SheetCharacter>& characters) {
    const std::vector<PagePlaces> pages = LayOut(characters);
    if (pages.empty()) return;
    // No margins where the device allows it (a printer keeps its own): the plan stands on the
    // page as drawn, whatever the device's printable area.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device)) throw Failure(QStringLiteral("字帖无法输出到打印机或文件"));
    painter.setRenderHint(QPainter::Antialiasing);
    Page page(painter, device);
    const QString date = QLocale(QLocale::Chinese, QLocale::China).toString(heading.date, QStringLiteral("yyyy年M月d日"));
    std::size_t next = 0;
    for (std::size_t n = 0; n < pages.size(); ++n) {
        if (n > 0 && !device.newPage()) throw Failure(QStringLiteral("字帖无法输出到打印机或文件"));
        const PagePlaces& places = pages[n];
        page.Text(places.heading, Kaiti(6), kInk, Qt::AlignLeft | Qt::AlignVCenter, HeadingText(heading));
        page.Text(places.heading, Kaiti(4.5), kInk, Qt::AlignRight | Qt::AlignVCenter, date);
        page.Line(places.heading.bottomLeft() + QPointF(0, 1), places.heading.bottomRight() + QPointF(0, 1), QPen(kGrid, page.Length(0.4)));
        for (const BlockPlaces& block : places.blocks) PaintBlock(page, block, characters[next++]);
        page.Text(places.footer, Kaiti(3.5), kInk, Qt::AlignCenter, QStringLiteral("第 %1 页 / 共 %2 页").arg(n + 1).arg(pages.size()));
    }
    if (!painter.end()) throw Failure(QStringLiteral("字帖无法输出到打印机或文件"));
}

void SaveSheetsPdf(const std::filesystem::path& file, const SheetHeading& heading, const std::vector<SheetCharacter>& characters) {
    if (characters.empty()) return;
    // Made in memory (a few megabytes at most), then written by the one crash-safe writer.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&bytes);
        pdf.setCreator(QStringLiteral("Kiwaro"));
        pdf.setTitle(HeadingText(heading));
        pdf.setResolution(1200);
        PaintSheets(pdf, heading, characters);
    }
    text::WriteFileSafely(file, bytes.data().toStdString());
}

}  // namespace kiwaro::sheets
