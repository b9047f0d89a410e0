/*
 * Checks a Qt binary resource bundle before it is registered, reading it only through Bytes, which
 * gives big-endian reads and a bounds test. CheckResourceBundle reads the header and then walks
 * the node tree depth-first from node 0 on an explicit stack. On that walk it checks each node's
 * name, each folder's child range and each file's data block. It also sums the sizes that entries
 * declare once decompressed. ZstdContentSize and PlainName serve that walk, and Fail stores the
 * reason and returns false so each check can end in one line.
 */
#include <vector>

#include "shell/skin_bundle.h"

namespace kiwaro::shell {
namespace {

// The layout rcc writes: a header, then data blocks, names and the node tree, offsets big-endian.
constexpr quint16 kCompressedZlib = 0x01;
constexpr quint16 kDirectory = 0x02;
constexpr quint16 kCompressedZstd = 0x04;

// Holds a reference, not a copy, so it must not outlive the array. U8, U16 and U32 do no bounds
// test of their own, so callers test each range with Has before reading it.
class Bytes {
public:
    explicit Bytes(const QByteArray& b) : b_(b) {}
    qint64 size() const { return b_.size(); }
    // Compares n with size() - at rather than at + n with size(), so large offsets cannot
    // overflow. A range of length 0 starting exactly at size() passes.
    bool Has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= size() && n <= size() - at; }
    quint32 U32(qint64 at) const { return (quint32(U8(at)) << 24) | (quint32(U8(at + 1)) << 16) | (quint32(U8(at + 2)) << 8) | U8(at + 3); }
    quint16 U16(qint64 at) const { return quint16((U8(at) << 8) | U8(at + 1)); }
    quint8 U8(qint64 at) const { return static_cast<quint8>(b_[at]); }

private:
    const QByteArray& b_;
};

bool Fail(QString* why, const QString& text) {
    if (why) *why = text;
    return false;
}

// The content size a zstd frame declares, or -1 when it declares none.
qint64 ZstdContentSize(const Bytes& b, qint64 at, qint64 n) {
    // Needs at least the four magic bytes, the frame header descriptor and one more byte; any
    // other start reports no size.
    if (n < 6 || b.U8(at) != 0x28 || b.U8(at + 1) != 0xB5 || b.U8(at + 2) != 0x2F || b.U8(at + 3) != 0xFD) return -1;
    const quint8 fhd = b.U8(at + 4);
    const int fcsFlag = fhd >> 6;
    const bool singleSegment = (fhd >> 5) & 1;
    static const int dictSizes[] = {0, 1, 2, 4};
    static const int fcsSizes[] = {0, 2, 4, 8};
    // Example: descriptor 0x60 gives flag 1 with single segment set, so the size field is 2 bytes
    // long. Flag 0 has a 1-byte field only when single segment is set, and otherwise none (-1).
    const int fcsSize = fcsFlag == 0 ? (singleSegment ? 1 : 0) : fcsSizes[fcsFlag];
    if (fcsSize == 0) return -1;
    // The size field follows the descriptor, a window byte that is present only without single
    // segment, and a dictionary id of 0, 1, 2 or 4 bytes chosen by the low two bits.
    const qint64 fcsAt = at + 5 + (singleSegment ? 0 : 1) + dictSizes[fhd & 3];
    if (fcsAt + fcsSize > at + n) return -1;
    quint64 value = 0;
    // Little-endian. The 2-byte form stores the size minus 256, so the bytes 10 00 read as 16 +
    // 256 = 272.
    for (int i = fcsSize - 1; i >= 0; --i) value = (value << 8) | b.U8(fcsAt + i);
    if (fcsSize == 2) value += 256;
    // Clamps to one past the limit, so a 64-bit size neither overflows qint64 nor passes the
    // caller's check.
    return value > quint64(kMaxSkinContentBytes) ? kMaxSkinContentBytes + 1 : qint64(value);
}

// A name of one path step: not empty, not "." or "..", without "/" or NUL, which would let a
// lookup or a walk of the folders go round in circles.
bool PlainName(const Bytes& b, qint64 at, int length) {
    if (length == 0) return false;
    // Only names of one or two characters can be all dots: "." and ".." fail, while "..." passes.
    bool dotsOnly = length <= 2;
    for (int i = 0; i < length; ++i) {
        // Characters are big-endian UTF-16 units of two bytes each; the caller has already
        // bounds-checked all 2 × length bytes.
        const quint16 c = b.U16(at + 2 * i);
        if (c == '/' || c == 0) return false;
        if (c != '.') dotsOnly = false;
    }
    return !dotsOnly;
}

}  // namespace

bool CheckResourceBundle(const QByteArray& bundle, QString* why) {
    const Bytes b(bundle);
    if (b.size() > kMaxSkinBytes) return Fail(why, QStringLiteral("文件太大"));
    // The first 20 bytes hold the magic, then the version and the tree, data and names offsets as
    // 32-bit words at 4, 8, 12 and 16.
    if (!b.Has(0, 20) || !bundle.startsWith("qres")) return Fail(why, QStringLiteral("不是资源包"));
    const quint32 version = b.U32(4);
    if (version < 1 || version > 3) return Fail(why, QStringLiteral("资源包版本 %1 不受支持").arg(version));
    const qint64 tree = b.U32(8), data = b.U32(12), names = b.U32(16);
    // Nodes are 22 bytes from version 2 on and 14 bytes in version 1. A version 3 header is 4
    // bytes longer, hence the 24-byte check.
    const qint64 nodeSize = version >= 2 ? 22 : 14;
    if (version >= 3 && !b.Has(0, 24)) return Fail(why, QStringLiteral("资源包头不完整"));
    // Only the first node must fit here. The data and names offsets need only lie within the
    // bundle, because each name and block is range-checked where it is read.
    if (!b.Has(tree, nodeSize) || !b.Has(data, 0) || !b.Has(names, 0)) return Fail(why, QStringLiteral("资源包目录超出文件"));
    // Every whole node slot from tree to the end counts, e.g. a 1000-byte bundle with tree at 780
    // and 22-byte nodes has 10. Each child index below this keeps its node inside the bytes.
    const qint64 nodeCount = (b.size() - tree) / nodeSize;

    // seen marks each node once it is handed out, so that with the child check below no node is
    // walked twice.
    std::vector<qint64> pending{0};
    std::vector<bool> seen(static_cast<std::size_t>(nodeCount), false);
    seen[0] = true;
    qint64 entries = 0, content = 0;
    while (!pending.empty()) {
        const qint64 index = pending.back();
        pending.pop_back();
        const qint64 node = tree + index * nodeSize;
        const qint64 nameAt = names + b.U32(node);
        // The root's name is neither read nor checked.
        if (index != 0) {
            // A name has a 6-byte prefix whose first 16 bits give its length in characters,
            // followed by 2 bytes per character.
            if (!b.Has(nameAt, 6) || !b.Has(nameAt + 6, qint64(b.U16(nameAt)) * 2)) {
                return Fail(why, QStringLiteral("资源包中的名字超出文件"));
            }
            if (!PlainName(b, nameAt + 6, b.U16(nameAt))) return Fail(why, QStringLiteral("资源包中有无效的名字"));
            if (b.U16(nameAt) > kMaxSkinNameLength) return Fail(why, QStringLiteral("资源包中的名字太长"));
        }
        const quint16 flags = b.U16(node + 4);
        if (flags & kDirectory) {
            const qint64 count = b.U32(node + 6), first = b.U32(node + 10);
            // Children come after their folder, so the tree cannot loop.
            if (count > 0 && (first <= index || first > nodeCount || count > nodeCount - first)) {
                return Fail(why, QStringLiteral("资源包目录已损坏"));
            }
            for (qint64 c = first; c < first + count; ++c) {
                // A child already claimed by another folder is rejected, so no two folders share
                // nodes.
                if (seen[std::size_t(c)]) return Fail(why, QStringLiteral("资源包目录已损坏"));
                seen[std::size_t(c)] = true;
                // Counts every child, folders included; the root is not counted.
                if (++entries > kMaxSkinEntries) return Fail(why, QStringLiteral("资源包中的条目太多"));
                pending.push_back(c);
            }
            continue;
        }
        // A root that is a file gives no folder for names to live in.
        if (index == 0) return Fail(why, QStringLiteral("资源包没有根目录"));
        // A file node's data offset sits at 10 within the node. Its block is a 32-bit length
        // followed by that many bytes.
        const qint64 blockAt = data + b.U32(node + 10);
        if (!b.Has(blockAt, 4)) return Fail(why, QStringLiteral("资源包中的数据超出文件"));
        const qint64 length = b.U32(blockAt);
        if (!b.Has(blockAt + 4, length)) return Fail(why, QStringLiteral("资源包中的数据超出文件"));
        // An uncompressed entry counts its stored length.
        qint64 size = length;
        if (flags & kCompressedZlib) {
            // A zlib block opens with a 4-byte big-endian decompressed size. That size is bounded
            // here and then used as the entry's size.
            if (length < 4 || b.U32(blockAt + 4) > quint64(kMaxSkinContentBytes)) {
                return Fail(why, QStringLiteral("资源包中的压缩数据已损坏"));
            }
            size = b.U32(blockAt + 4);
        } else if (flags & kCompressedZstd) {
            size = ZstdContentSize(b, blockAt + 4, length);
            if (size < 0 || size > kMaxSkinContentBytes) return Fail(why, QStringLiteral("资源包中的压缩数据已损坏"));
        }
        // Every picture is opened, so decompressed, by the skin's check.
        content += size;
        // The running total over all files, e.g. three 30 MB entries fail at the third.
        if (content > kMaxSkinContentBytes) return Fail(why, QStringLiteral("资源包解压后太大"));
    }
    return true;
}

}  // namespace kiwaro::shell
