/*
 * Reads and writes the movie format's byte fields and bit fields, over a fixed span or a growing
 * byte vector. A byte-sized read or write first aligns, which drops the unused bits of a partly
 * used byte, then goes little-endian. Every read calls Need before touching data, and Need throws
 * Failure instead of reading past the span. The width helpers find the smallest field for a value
 * before the writer emits it.
 */
#include "platform/swf/bits.h"

#include <algorithm>

#include "platform/failure/failure.h"

namespace kiwaro::swf::detail {

void BitReader::Need(std::size_t bytes) const {
    // Written as a difference because pos_ stays within data_: Align only steps past a byte that
    // bits were taken from. So this cannot wrap, while pos_ + bytes could.
    if (bytes > data_.size() - pos_) {
        throw Failure(QStringLiteral("The movie is damaged: a field runs past the end of its tag"));
    }
}

std::uint8_t BitReader::U8() {
    Align();
    Need(1);
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint16_t BitReader::U16() {
    Align();
    Need(2);
    auto v = static_cast<std::uint16_t>(std::to_integer<unsigned>(data_[pos_]) |
                                        std::to_integer<unsigned>(data_[pos_ + 1]) << 8);
    pos_ += 2;
    return v;
}

std::uint32_t BitReader::U32() {
    // Read in its own statement so the two halves come in stream order; inside one expression, the
    // order of the two U16 calls would be unspecified.
    std::uint32_t low = U16();
    return low | std::uint32_t{U16()} << 16;
}

std::span<const std::byte> BitReader::Bytes(std::size_t count) {
    Align();
    Need(count);
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
}

std::span<const std::byte> BitReader::Rest() {
    Align();
    return Bytes(data_.size() - pos_);
}

std::uint32_t BitReader::UB(int bits) {
    if (bits <= 0) return 0;
    if (bits <= 32) {
        // Shapes are thousands of small fields: take the bytes that hold the field at once.
        const int end = bit_ + bits;  // in bits from the start of data_[pos_]
        const std::size_t bytes = static_cast<std::size_t>(end + 7) / 8;
        Need(bytes);
        std::uint64_t held = 0;
        for (std::size_t i = 0; i < bytes; ++i) held = held << 8 | std::to_integer<unsigned>(data_[pos_ + i]);
        // Example: with 3 bits taken and a 7-bit field, end is 10 and 2 bytes go into held.
        // Shifting right by 16 - 10 = 6 and masking 7 bits gives the field; then pos_ moves 1 byte
        // and bit_ becomes 2.
        const auto v = static_cast<std::uint32_t>((held >> (bytes * 8 - static_cast<std::size_t>(end))) &
                                                  ((std::uint64_t{1} << bits) - 1));
        pos_ += static_cast<std::size_t>(end / 8);
        bit_ = end % 8;
        return v;
    }
    std::uint32_t v = 0;
    while (bits > 0) {
        Need(1);
        const int take = std::min(bits, 8 - bit_);
        const unsigned byte = std::to_integer<unsigned>(data_[pos_]);
        v = v << take | ((byte >> (8 - bit_ - take)) & ((1u << take) - 1));
        bits -= take;
        bit_ += take;
        if (bit_ == 8) {
            bit_ = 0;
            ++pos_;
        }
    }
    return v;
}

std::int32_t BitReader::SB(int bits) {
    std::uint32_t v = UB(bits);
    // Example: the 5-bit field 10110 (22) has its top bit set, so the bits above it become ones,
    // giving -10. A 32-bit field needs no extension.
    if (bits > 0 && bits < 32 && (v >> (bits - 1)) & 1u) {
        v |= ~0u << bits;
    }
    return static_cast<std::int32_t>(v);
}

void BitWriter::U8(std::uint8_t v) {
    Align();
    out_.push_back(std::byte{v});
}

void BitWriter::U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void BitWriter::U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
}

void BitWriter::Bytes(std::span<const std::byte> bytes) {
    Align();
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void BitWriter::UB(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        // A fresh zero byte is pushed at each byte boundary, so the writer's Align only has to
        // reset bit_.
        if (bit_ == 0) {
            out_.push_back(std::byte{0});
        }
        if ((value >> i) & 1u) {
            out_.back() |= std::byte{static_cast<unsigned char>(0x80u >> bit_)};
        }
        bit_ = (bit_ + 1) % 8;
    }
}

void BitWriter::SB(std::int32_t value, int bits) {
    UB(static_cast<std::uint32_t>(value), bits);
}

int UnsignedBits(std::uint32_t value) {
    int bits = 0;
    // Stops at 32 because shifting by 32 is undefined. For example, 0 needs 0 bits and 5 needs 3.
    while (bits < 32 && (value >> bits) != 0) {
        ++bits;
    }
    return bits;
}

int SignedBits(std::int32_t value) {
    if (value == 0) {
        return 0;
    }
    // A negative value needs as many bits as its complement, plus the sign.
    std::uint32_t magnitude = value < 0 ? ~static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Example: -6 complements to 5 (3 bits), plus the sign makes 4, which covers -8 to 7. -1
    // complements to 0 and takes 1 bit.
    return UnsignedBits(magnitude) + 1;
}

int SignedBitsFor(std::initializer_list<std::int32_t> values, int limit, const char* what) {
    int bits = 0;
    for (std::int32_t v : values) {
        bits = std::max(bits, SignedBits(v));
    }
    // The widest need among the values (0 for an empty list) is refused above limit, since UB
    // writes only the low bits.
    if (bits > limit) {
        throw Failure(QStringLiteral("Cannot write the movie: a value of %1 needs %2 bits, more than the %3 its field holds")
                          .arg(QLatin1String(what)).arg(bits).arg(limit));
    }
    return bits;
}

}  // namespace kiwaro::swf::detail
