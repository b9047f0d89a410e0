#pragma once
// 字帖: practice sheets to print. A4 portrait pages with a heading (the child's name, the date);
// per character a block: the character large in a 田字格 with its reading above, its stroke
// order as a strip of small cells (the strokes so far, the newest in the movies' pen colour), and
// a row of 米字格 practice cells, the first with the character traced in fading grey.
// The character, the reading and the heading are text; the strokes are the outlines as paths.
#include <QDate>
#include <QRectF>
#include <QString>
#include <filesystem>
#include <vector>

#include "lesson/strokes/outline_table.h"

class QPagedPaintDevice;

namespace kiwaro::sheets {

// The most characters one set of sheets takes.
inline constexpr int kMostCharacters = 60;
// Practice cells a block has, and how many of them hold the traced character.
inline constexpr int kPracticeCells = 8;
inline constexpr int kTracedCells = 3;

struct SheetCharacter {
    QString character;         // one character
    QString reading;           // pinyin with tone marks; may be empty
    strokes::Outlines strokes; // in writing order, in the outline table's box; may be empty
};

struct SheetHeading {
    QString name;  // the child's name; empty when none is set
    QDate date;
};

// Where a block's parts stand on its page, in millimetres from the page's top-left corner.
struct BlockPlaces {
    QRectF reading;                // the band above the model cell
    QRectF model;                  // the 田字格 with the character
    std::vector<QRectF> order;     // one cell per stroke
    std::vector<QRectF> practice;  // kPracticeCells 米字格
};
struct PagePlaces {
    QRectF heading;
    std::vector<BlockPlaces> blocks;
    QRectF footer;
};

// The A4 page, in millimetres.
inline constexpr double kPageWidth = 210, kPageHeight = 297;

// The pages the characters fill, in order: where each block stands.
std::vector<PagePlaces> LayOut(const std::vector<SheetCharacter>& characters);

// Paints the sheets on `device` (a PDF writer or a printer), which is set to A4 portrait; at most
// kMostCharacters are taken. Nothing to paint is no page at all. Throws Failure when the device
// cannot be painted on.
void PaintSheets(QPagedPaintDevice& device, const SheetHeading& heading, const std::vector<SheetCharacter>& characters);

// The sheets as a PDF file, written crash-safely, whole or not at all; no characters write
// nothing. Throws Failure when it cannot be written, the old file left as it was.
void SaveSheetsPdf(const std::filesystem::path& file, const SheetHeading& heading, const std::vector<SheetCharacter>& characters);

}  // namespace kiwaro::sheets
