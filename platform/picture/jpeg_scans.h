#pragma once
// A progressive JPEG is decoded scan by scan, and every scan walks the coefficients of the whole
// picture however few bytes it holds: a small file of thousands of repeated scans keeps the
// decoder busy for tens of seconds. The scans are counted before the picture is decoded.
#include <cstdint>
#include <string_view>

namespace kiwaro::picture {

// A progressive JPEG from an encoder has about ten scans; one with the most a careful encoder
// writes (every coefficient refined bit by bit) still has fewer than a hundred.
inline constexpr int kMaxJpegScans = 100;

// The number of start-of-scan markers in the file: all the scans a decoder can meet, since
// entropy-coded data stuffs every 0xFF byte and cannot hold a marker. A marker's two bytes
// inside another segment count too, which errs only on the side of refusing.
int JpegScans(std::string_view bytes);

// Whether decoding the JPEG stays within the scans and the work a picture may cost: at most
// kMaxJpegScans scans, and no more than `maxScanPixels` pixels walked over all of them (scans
// times the picture's pixels).
bool JpegWithinBounds(std::string_view bytes, std::int64_t pixels, std::int64_t maxScanPixels);

}  // namespace kiwaro::picture
