// Apart from the table code, so that the build tool that writes the table links without a
// resource table of its own.
#include <memory>

#include "lesson/strokes/median_table.h"
#include "platform/resources/resources.h"

namespace kiwaro::strokes {

const MedianTable& ProgramMedians() {
    static const std::unique_ptr<const MedianTable> table = [] {
        const auto bytes = resources::Find("STROKES", 101);
        return std::make_unique<const MedianTable>(bytes ? MedianTable(*bytes) : MedianTable());
    }();
    return *table;
}

}  // namespace kiwaro::strokes
