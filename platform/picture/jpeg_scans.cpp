/*
 * Counts JPEG start-of-scan markers, each a 0xFF byte followed by 0xDA, and uses the count to
 * bound decoding work.
 */
#include "platform/picture/jpeg_scans.h"

#include <cstring>

namespace kiwaro::picture {

int JpegScans(std::string_view bytes) {
    int scans = 0;
    const char* at = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    while (end - at >= 2) {
        // The length end - at - 1 leaves room to read the byte after the found 0xFF.
        const void* found = std::memchr(at, 0xFF, static_cast<std::size_t>(end - at - 1));
        if (found == nullptr) break;
        at = static_cast<const char*>(found) + 1;
        if (static_cast<unsigned char>(*at) == 0xDA) ++scans;
    }
    return scans;
}

bool JpegWithinBounds(std::string_view bytes, std::int64_t pixels, std::int64_t maxScanPixels) {
    const int scans = JpegScans(bytes);
    // Dividing rather than multiplying avoids overflow; a non-positive pixel count skips the
    // per-scan check.
    return scans <= kMaxJpegScans && (pixels <= 0 || scans <= maxScanPixels / pixels);
}

}  // namespace kiwaro::picture
