#pragma once
// What an advertisement page may hold before the panel lays it out: the layout of the text
// document runs on the window's thread, and nested tables, deep lists, huge tables or one giant
// paragraph take it seconds to minutes.
#include <QString>
#include <optional>

namespace kiwaro::web {

// Bounds far above any advertisement a 200-pixel panel shows; a page past one is refused whole.
inline constexpr int kMaxPageElements = 1500;   // start tags
inline constexpr int kMaxPageDepth = 48;        // open elements, counting the table and row a cell may imply
inline constexpr int kMaxPageTableParts = 18;   // open tables, rows and cells: six tables nested
inline constexpr int kMaxPageCells = 400;       // table cells in all
// Places in the tables' grids, as spanning cells widen and lengthen them: the layout walks every
// place of a table's grid, filled or not.
inline constexpr qint64 kMaxPageGridPlaces = 2000;
inline constexpr qsizetype kMaxPageText = 16384;  // characters of text and style sheets

// The page rewritten as well-formed markup the document's parser cannot read deeper than we
// counted: every tag rebuilt from what was recognised, every element closed where it ends,
// comments and scripts left out. Nothing when the page passes a bound.
std::optional<QString> BoundedPage(QStringView html);

}  // namespace kiwaro::web
