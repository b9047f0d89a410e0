#pragma once
// Byte and bit streams of the movie format: integers little-endian, bit fields most significant
// bit first. The reader checks every read against the bytes present.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kiwaro::swf::detail {

class BitReader {
public:
    explicit BitReader(std::span<const std::byte> data) : data_(data) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::span<const std::byte> Bytes(std::size_t count);
    std::span<const std::byte> Rest();

    std::uint32_t UB(int bits);  // 0 to 32 bits
    std::int32_t SB(int bits);   // 0 to 32 bits, sign-extended
    void Align() {
        if (bit_ != 0) {
            bit_ = 0;
            ++pos_;
        }
    }

    std::size_t Remaining() const { return data_.size() - pos_ - (bit_ ? 1 : 0); }
    bool AtEnd() const { return Remaining() == 0; }

private:
    void Need(std::size_t bytes) const;
    std::span<const std::byte> data_;
    std::size_t pos_ = 0;
    int bit_ = 0;  // bits already taken from data_[pos_]
};

class BitWriter {
public:
    void U8(std::uint8_t v);
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void Bytes(std::span<const std::byte> bytes);

    void UB(std::uint32_t value, int bits);
    void SB(std::int32_t value, int bits);
    void Align() { bit_ = 0; }

    std::vector<std::byte>& Data() { return out_; }

private:
    std::vector<std::byte> out_;
    int bit_ = 0;  // bits used in the last byte; 0 when aligned
};

// The fewest bits that hold the value as UB / SB. Throws Failure above 31 bits.
int UnsignedBits(std::uint32_t value);
int SignedBits(std::int32_t value);
// The fewest signed bits for every value, at least the floor; throws Failure above the limit.
int SignedBitsFor(std::initializer_list<std::int32_t> values, int limit, const char* what);

}  // namespace kiwaro::swf::detail
