/*
 * Rewrites advertisement HTML in one pass into markup whose size and nesting have been counted
 * against the kMaxPage bounds, and refuses the whole page once any bound is passed. Text runs are
 * copied, each '<' is read as a comment, a declaration, an end tag, a start tag or a plain
 * character, and start tags are rebuilt from the attributes that pass the name check. A stack of
 * open element names follows what the document's parser would hold open, closing cells, rows,
 * items and paragraphs the way sloppy pages expect. Each table is tracked as a grid, so that row
 * and column spans are charged for every place they create. A single flag, once cleared, stops the
 * walk and makes Run give nothing.
 */
#include "platform/web/page_bounds.h"

#include <QStringList>
#include <algorithm>
#include <vector>

namespace kiwaro::web {
namespace {

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsNameChar(QChar c) { return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u':'; }
// Only ASCII white space: any other space character stays inside an attribute name, and that name
// then fails the name check.
bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

bool IsVoid(QStringView name) {
    static const QStringList names{QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),
                                   QStringLiteral("col"),   QStringLiteral("embed"),  QStringLiteral("hr"),
                                   QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("link"),
                                   QStringLiteral("meta"),  QStringLiteral("param"),  QStringLiteral("source"),
                                   QStringLiteral("track"), QStringLiteral("wbr"),    QStringLiteral("basefont"),
                                   QStringLiteral("frame"), QStringLiteral("keygen"), QStringLiteral("isindex")};
    // The lookup is case-sensitive; callers pass names already lowercased.
    return names.contains(name);
}

bool IsCell(QStringView name) { return name == u"td" || name == u"th"; }
bool IsTablePart(QStringView name) { return name == u"table" || name == u"tr" || IsCell(name); }

// The parser puts a table and a row around a cell it finds outside them, and a table around a
// row: those count as open elements too.
int Weight(QStringView name) { return IsCell(name) ? 3 : name == u"tr" ? 2 : 1; }

// A table's grid as its rows and cells make it: rows, the widest row, the columns that cells
// spanning rows carry into later rows, and the last row such a cell reaches.
struct Grid {
    // rows counts the rows seen, row the columns used so far in the current row, carried the
    // summed colspans of cells with a rowspan, and lastRow the row count that those cells reach.
    qint64 rows = 0, row = 0, widest = 0, carried = 0, lastRow = 0;
    // Example: three rows, widest row 4, and one colspan 2 rowspan 5 cell in the first row give
    // lastRow 5 and carried 2, so max(3, 5) * (4 + 2) = 30 places.
    qint64 Places() const { return std::max(rows, lastRow) * (widest + carried); }
};

// A span as the document's parser reads it: a number, else 1.
qint64 Span(QStringView value) {
    bool ok = false;
    const qint64 n = value.trimmed().toLongLong(&ok);
    // "0", "-3" or "x" give 1, and "999999" gives 2001: one span that large already passes the
    // grid bound by itself, and the clamp keeps the sums and products in Places small.
    return ok && n > 1 ? std::min(n, kMaxPageGridPlaces + 1) : 1;
}

class Rewriter {
public:
    explicit Rewriter(QStringView html) : in_(html) { out_.reserve(html.size() + 64); }

    std::optional<QString> Run() {
        while (ok_ && pos_ < in_.size()) {
            const qsizetype lt = in_.indexOf(u'<', pos_);
            const qsizetype end = lt < 0 ? in_.size() : lt;
            Text(in_.mid(pos_, end - pos_));
            pos_ = end;
            if (lt >= 0) Markup();
        }
        while (ok_ && !open_.empty()) Close();
        // Cells outside any table never reach places_, so their grid is checked once more here
        // against the total of every closed table.
        Check(loose_);
        if (!ok_) return std::nullopt;
        return out_;
    }

private:
    void Text(QStringView text) {
        text_ += text.size();
        // Counts the characters taken from the input, not the escaped output.
        if (text_ > kMaxPageText) ok_ = false;
        out_ += text;
    }

    QStringView Name() {
        const qsizetype start = pos_;
        while (pos_ < in_.size() && IsNameChar(in_[pos_])) ++pos_;
        return in_.mid(start, pos_ - start);
    }

    void SkipPast(QStringView end) {
        const qsizetype at = in_.indexOf(end, pos_, Qt::CaseInsensitive);
        pos_ = at < 0 ? in_.size() : at + end.size();
    }

    void Markup() {
        // A null character when '<' is the last one; it matches no branch below, so the '<' is
        // written as text.
        const QChar next = pos_ + 1 < in_.size() ? in_[pos_ + 1] : QChar();
        // An unclosed comment swallows the rest of the input.
        if (in_.mid(pos_).startsWith(u"<!--")) {
            pos_ += 4;
            SkipPast(u"-->");
        } else if (next == u'!' || next == u'?') {
            SkipPast(u">");
        } else if (next == u'/' && pos_ + 2 < in_.size() && IsAsciiLetter(in_[pos_ + 2])) {
            pos_ += 2;
            const QString name = Name().toString().toLower();
            // Whatever lies between the end tag's name and its '>' is discarded.
            SkipPast(u">");
            EndTag(name);
        } else if (IsAsciiLetter(next)) {
            ++pos_;
            StartTag(Name().toString().toLower());
        } else {
            ++pos_;
            Text(u"&lt;");
        }
    }

    // Reads the attributes up to the tag's '>' and gives them back rebuilt.
    QString Attributes() {
        QString out;
        while (pos_ < in_.size()) {
            const QChar c = in_[pos_];
            if (c == u'>') {
                ++pos_;
                break;
            }
            // Slashes are skipped, so the self-closing "/" in "<br/>" never becomes an attribute.
            if (IsSpace(c) || c == u'/') {
                ++pos_;
                continue;
            }
            const qsizetype start = pos_;
            while (pos_ < in_.size() && !IsSpace(in_[pos_]) && in_[pos_] != u'>' && in_[pos_] != u'=' && in_[pos_] != u'/') {
                ++pos_;
            }
            const QStringView name = in_.mid(start, pos_ - start);
            if (name.isEmpty()) {  // a stray '=': skip it
                ++pos_;
                continue;
            }
            while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
            QStringView value;
            bool hasValue = false;
            if (pos_ < in_.size() && in_[pos_] == u'=') {
                hasValue = true;
                ++pos_;
                while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
                // A quote that is never closed makes the value run to the end of the input.
                if (pos_ < in_.size() && (in_[pos_] == u'"' || in_[pos_] == u'\'')) {
                    const QChar quote = in_[pos_++];
                    const qsizetype close = in_.indexOf(quote, pos_);
                    const qsizetype stop = close < 0 ? in_.size() : close;
                    value = in_.mid(pos_, stop - pos_);
                    pos_ = close < 0 ? stop : stop + 1;
                } else {
                    const qsizetype vstart = pos_;
                    while (pos_ < in_.size() && !IsSpace(in_[pos_]) && in_[pos_] != u'>') ++pos_;
                    value = in_.mid(vstart, pos_ - vstart);
                }
            }
            // A name that starts with a non-letter or holds other characters is dropped, together
            // with its value.
            bool valid = IsAsciiLetter(name.front());
            for (QChar n : name) valid = valid && IsNameChar(n);
            if (!valid) continue;
            const QString lower = name.toString().toLower();
            // Recorded for whatever tag is being read; only cells use them, and StartTag resets
            // both to 1 first.
            if (lower == u"colspan") colspan_ = Span(value);
            if (lower == u"rowspan") rowspan_ = Span(value);
            out += u' ';
            out += lower;
            if (hasValue) {
                text_ += value.size();
                out += QStringLiteral("=\"");
                // Only quotes and angle brackets are escaped; '&' is kept, so character references
                // reach the parser unchanged.
                for (QChar v : value) {
                    if (v == u'"') {
                        out += QStringLiteral("&quot;");
                    } else if (v == u'<') {
                        out += QStringLiteral("&lt;");
                    } else if (v == u'>') {
                        out += QStringLiteral("&gt;");
                    } else {
                        out += v;
                    }
                }
                out += u'"';
            }
        }
        if (text_ > kMaxPageText) ok_ = false;
        return out;
    }

    void StartTag(const QString& name) {
        colspan_ = rowspan_ = 1;
        const QString attributes = Attributes();
        // Attributes were already read, so the skip starts after the tag's '>'. The script is
        // neither written nor counted, and an unclosed one drops the rest of the page.
        if (name == u"script") {
            SkipPast(u"</script");
            SkipPast(u">");
            return;
        }
        if (++elements_ > kMaxPageElements) {
            ok_ = false;
            return;
        }
        // What sloppy pages leave open: a new row, cell, item or paragraph ends the one before.
        if (name == u"tr") {
            while (!open_.empty() && (IsCell(open_.back()) || open_.back() == u"tr")) Close();
        } else if (IsCell(name)) {
            while (!open_.empty() && IsCell(open_.back())) Close();
        } else if (name == u"li" || name == u"p" || name == u"option" || name == u"dt" || name == u"dd") {
            // Only a same-named element on top of the stack is closed; one with another element
            // open inside it stays open.
            if (!open_.empty() && open_.back() == name) Close();
        }
        if (IsCell(name) && ++cells_ > kMaxPageCells) ok_ = false;
        if (name == u"table") {
            // A fresh grid; the enclosing table's grid resumes when this one closes.
            tables_.emplace_back();
        } else if (name == u"tr") {
            Grid& grid = Current();
            ++grid.rows;
            grid.row = 0;
            Check(grid);
        } else if (IsCell(name)) {
            Grid& grid = Current();
            grid.rows = std::max<qint64>(grid.rows, 1);  // the row the parser puts around a lone cell
            // Example: <tr><td colspan=3><td> leaves row 4 and widest 4.
            grid.row += colspan_;
            grid.widest = std::max(grid.widest, grid.row);
            if (rowspan_ > 1) {
                grid.carried += colspan_;
                // rows - 1 is the current row's index: rowspan 4 in the second row gives lastRow
                // 5.
                grid.lastRow = std::max(grid.lastRow, grid.rows - 1 + rowspan_);
            }
            // Counts the closed tables plus this grid; open outer tables are charged only when
            // they close.
            Check(grid);
        }
        out_ += u'<';
        out_ += name;
        out_ += attributes;
        out_ += u'>';
        if (name == u"style") {
            // Style sheet text, kept as text: its '<' cannot open a tag.
            const qsizetype at = in_.indexOf(u"</style", pos_, Qt::CaseInsensitive);
            const qsizetype end = at < 0 ? in_.size() : at;
            text_ += end - pos_;
            // Escaping every '<' keeps the style text from opening a tag; the end tag is then
            // written here instead of copied.
            out_ += in_.mid(pos_, end - pos_).toString().replace(u'<', QStringLiteral("&lt;"));
            pos_ = end;
            SkipPast(u">");
            out_ += QStringLiteral("</style>");
            if (text_ > kMaxPageText) ok_ = false;
            return;
        }
        // Void elements never go on the stack, so they add no depth.
        if (IsVoid(name)) {
            // The parser keeps most empty elements open for children; only these four it never does.
            if (name != u"img" && name != u"br" && name != u"hr" && name != u"meta") {
                out_ += QStringLiteral("</") + name + u'>';
            }
            return;
        }
        open_.push_back(name);
        depth_ += Weight(name);
        if (IsTablePart(name)) ++tableParts_;
        // Weight counts the table and row a cell may imply, so a lone <td> adds 3 to the depth.
        if (depth_ > kMaxPageDepth || tableParts_ > kMaxPageTableParts) ok_ = false;
    }

    // Closes every element opened inside the one named, then that one; an end tag that closes
    // nothing open is dropped.
    void EndTag(const QString& name) {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (*it != name) continue;
            // The index of the match: with open_ holding div, table, tr and td, "</table>" gives
            // keep 1, which closes td, tr and table and leaves div.
            const std::size_t keep = static_cast<std::size_t>(open_.rend() - it) - 1;
            while (open_.size() > keep) Close();
            return;
        }
    }

    // Rows and cells outside every table are charged to loose_.
    Grid& Current() { return tables_.empty() ? loose_ : tables_.back(); }

    void Check(const Grid& grid) {
        if (places_ + grid.Places() > kMaxPageGridPlaces) ok_ = false;
    }

    void Close() {
        const QString name = open_.back();
        open_.pop_back();
        // A table's grid is added to places_ only when it closes, and it then leaves tables_.
        if (name == u"table" && !tables_.empty()) {
            places_ += tables_.back().Places();
            tables_.pop_back();
        }
        depth_ -= Weight(name);
        if (IsTablePart(name)) --tableParts_;
        out_ += QStringLiteral("</");
        out_ += name;
        out_ += u'>';
    }

    // A view into the caller's text, which must outlive the Rewriter; BoundedPage uses it only
    // within its own call.
    QStringView in_;
    qsizetype pos_ = 0;
    QString out_;
    std::vector<QString> open_;
    int depth_ = 0, tableParts_ = 0, elements_ = 0, cells_ = 0;
    qint64 colspan_ = 1, rowspan_ = 1;  // of the tag being read
    std::vector<Grid> tables_;          // the open tables, innermost last
    Grid loose_;                        // cells outside any table
    qint64 places_ = 0;                 // of the tables closed so far
    qsizetype text_ = 0;
    bool ok_ = true;
};

}  // namespace

// Each call uses a new Rewriter, so no counts carry over from one page to the next.
std::optional<QString> BoundedPage(QStringView html) { return Rewriter(html).Run(); }

}  // namespace kiwaro::web
