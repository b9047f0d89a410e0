/*
 * Packs each character's stroke outlines into a delta-coded byte body, compressed with qCompress
 * behind a four-byte tag, and reads it back. Reading decompresses once and walks every character
 * with a Reader that builds no paths, checking each byte and recording where each character's
 * strokes begin. Find later runs a fresh Reader from that place to build the paths. Points start
 * from (0, 0) at each character on both sides, so one character decodes without the ones before
 * it.
 */
#include "lesson/strokes/outline_table.h"

#include <QString>
#include <cmath>
#include <cstring>

#include "platform/failure/failure.h"

namespace kiwaro::strokes {
namespace {

constexpr char kMagic[4] = {'K', 'S', 'O', '1'};
enum Op : unsigned char { kEnd = 0, kMove = 1, kLine = 2, kQuad = 3, kCubic = 4 };

[[noreturn]] void Damaged(const QString& why) { throw Failure(QStringLiteral("笔画轮廓数据已损坏：%1").arg(why)); }

// Seven bits per byte, low bits first, the high bit marking that more follow: 300 is written as
// 0xAC 0x02.
void PutVarint(QByteArray& out, quint32 v) {
    while (v >= 0x80) {
        out.append(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(static_cast<char>(v));
}

// Deltas are taken from the last rounded point, so rounding errors do not add up along a stroke.
struct Writer {
    QByteArray& out;
    QPoint pen{0, 0};

    void Point(const QPointF& p) {
        const QPoint at(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
        for (const int d : {at.x() - pen.x(), at.y() - pen.y()}) {
            // Zigzag: 3 becomes 6 and -3 becomes 5, so small changes of either sign take one byte.
            PutVarint(out, (static_cast<quint32>(d) << 1) ^ static_cast<quint32>(d >> 31));
        }
        pen = at;
    }
    void Piece(Op op, std::initializer_list<QPointF> points) {
        out.append(static_cast<char>(op));
        for (const QPointF& p : points) Point(p);
    }
};

// A quadratic curve is kept by QPainterPath as the cubic with the same shape; its one control
// point is found again from either of the two.
bool AsQuadratic(const QPointF& from, const QPointF& c1, const QPointF& c2, const QPointF& to, QPointF& control) {
    // A quadratic with control q becomes a cubic with c1 = from + 2(q − from)/3; from (0, 0), q
    // (30, 0), to (60, 0) gives c1 (20, 0) and c2 (40, 0), and both formulas give back (30, 0).
    const QPointF a = (3 * c1 - from) / 2, b = (3 * c2 - to) / 2;
    control = a;
    return std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3;
}

// Walks one character's strokes from `at`, checking every byte; builds their paths when `out`
// is given. Leaves `at` after the character.
class Reader {
public:
    // at_ is the caller's own position, which reading moves forward; x_ and y_ start at the
    // origin, as a fresh Writer's pen does.
    Reader(const QByteArray& body, qsizetype& at) : body_(body), at_(at) {}

    // At most five bytes; a fifth byte that still has its high bit set throws.
    quint32 Varint() {
        quint32 v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const unsigned byte = Byte();
            v |= static_cast<quint32>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return v;
        }
        Damaged(QStringLiteral("数字过长"));
    }
    unsigned Byte() {
        if (at_ >= body_.size()) Damaged(QStringLiteral("在第 %1 字节处中断").arg(at_));
        return static_cast<unsigned char>(body_[at_++]);
    }
    // Undoes the zigzag: 5 gives 2 ^ -1 = -3. The running position may stray up to four boxes from
    // the origin either way.
    QPointF Point() {
        for (int* c : {&x_, &y_}) {
            const quint32 z = Varint();
            *c += static_cast<int>((z >> 1) ^ (~(z & 1) + 1));
            if (std::abs(*c) > 4 * kOutlineBox) Damaged(QStringLiteral("点在字格以外"));
        }
        return QPointF(x_, y_);
    }
    // Each stroke must open with a move; a later move closes the piece before it, so one stroke
    // may hold several closed pieces. With out null the bytes are only checked.
    void Strokes(unsigned count, Outlines* out) {
        for (unsigned s = 0; s < count; ++s) {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            bool open = false;
            for (unsigned op = Byte(); op != kEnd; op = Byte()) {
                if (op != kMove && !open) Damaged(QStringLiteral("笔画没有起点"));
                switch (op) {
                case kMove:
                    if (open) path.closeSubpath();
                    path.moveTo(Point());
                    open = true;
                    break;
                case kLine:
                    path.lineTo(Point());
                    break;
                case kQuad: {
                    const QPointF c = Point();
                    path.quadTo(c, Point());
                    break;
                }
                case kCubic: {
                    const QPointF c1 = Point();
                    const QPointF c2 = Point();
                    path.cubicTo(c1, c2, Point());
                    break;
                }
                default:
                    Damaged(QStringLiteral("未知的笔画指令 %1").arg(op));
                }
            }
            if (!open) Damaged(QStringLiteral("一个笔画是空的"));
            path.closeSubpath();
            if (out) out->push_back(std::move(path));
        }
    }

private:
    const QByteArray& body_;
    qsizetype& at_;
    int x_ = 0, y_ = 0;
};

}  // namespace

QByteArray EncodeOutlineTable(const std::map<char32_t, Outlines>& characters) {
    QByteArray body;
    for (const auto& [character, outlines] : characters) {
        if (outlines.empty()) throw Failure(QStringLiteral("%1 has no strokes").arg(QString::fromUcs4(&character, 1)));
        PutVarint(body, character);
        PutVarint(body, static_cast<quint32>(outlines.size()));
        // A new Writer per character restarts the pen at (0, 0), as the reader expects.
        Writer writer{body};
        for (const QPainterPath& path : outlines) {
            for (int i = 0; i < path.elementCount(); ++i) {
                const QPainterPath::Element e = path.elementAt(i);
                if (e.isMoveTo()) {
                    writer.Piece(kMove, {e});
                } else if (e.isLineTo()) {
                    writer.Piece(kLine, {e});
                } else if (e.isCurveTo()) {
                    // A curve element is followed by two data elements, the second control and the
                    // end; the element before it holds the curve's starting point. The i += 2
                    // below skips the two.
                    const QPointF from = path.elementAt(i - 1), c2 = path.elementAt(i + 1), to = path.elementAt(i + 2);
                    QPointF control;
                    if (AsQuadratic(from, e, c2, to, control)) {
                        writer.Piece(kQuad, {control, to});
                    } else {
                        writer.Piece(kCubic, {e, c2, to});
                    }
                    i += 2;
                }
            }
            body.append(static_cast<char>(kEnd));
        }
    }
    QByteArray out(kMagic, sizeof kMagic);
    out += qCompress(body, 9);
    return out;
}

OutlineTable::OutlineTable(std::span<const std::byte> bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) Damaged(QStringLiteral("不是笔画轮廓表"));
    const auto* packed = reinterpret_cast<const uchar*>(bytes.data()) + sizeof kMagic;
    body_ = qUncompress(packed, static_cast<qsizetype>(bytes.size() - sizeof kMagic));
    // qUncompress gives nothing when it fails; only a tag with nothing after it may stand for an
    // empty body.
    if (body_.isEmpty() && bytes.size() > sizeof kMagic) Damaged(QStringLiteral("无法解压"));
    qsizetype at = 0;
    while (at < body_.size()) {
        Reader reader(body_, at);
        const char32_t character = reader.Varint();
        // rbegin is the largest code point so far, so each must be strictly greater.
        if (!index_.empty() && character <= index_.rbegin()->first) Damaged(QStringLiteral("字的次序乱了"));
        const unsigned count = reader.Varint();
        if (count == 0 || count > 255) Damaged(QStringLiteral("一个字有 %1 个笔画").arg(count));
        // at now points past the count, where the strokes begin; checking them leaves at on the
        // next character.
        index_.emplace(character, Place{at, count});
        reader.Strokes(count, nullptr);
    }
}

// Builds the paths anew on each call, from a copy of the stored place.
Outlines OutlineTable::Find(char32_t character) const {
    const auto it = index_.find(character);
    if (it == index_.end()) return {};
    qsizetype at = it->second.at;
    Outlines out;
    Reader(body_, at).Strokes(it->second.strokes, &out);
    return out;
}

}  // namespace kiwaro::strokes
