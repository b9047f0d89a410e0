// The list, name and photo readers over arbitrary bytes: fields, first field, lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/failure/failure.h"
#include "platform/text/textfile.h"

// Each pass reads two fields; the cap of 100000 passes ends the loop even when the reader never
// reaches its end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        kiwaro::text::FieldReader reader(bytes);
        int pairs = 0;
        while (!reader.AtEnd() && pairs < 100000) {
            reader.Next();
            reader.Next();
            ++pairs;
        }
    } catch (const kiwaro::Failure&) {
    }
    // The same bytes are split into lines on their own; only Failure is caught, so any other
    // exception reaches the fuzzer.
    try {
        kiwaro::text::SplitTrimmedLines(bytes);
    } catch (const kiwaro::Failure&) {
    }
    return 0;
}
