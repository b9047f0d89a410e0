// Apart from the table code, so that the build tool that writes the tables links without a
// resource table of its own.
#include <memory>

#include "lesson/strokes/median_table.h"
#include "lesson/strokes/outline_table.h"
#include "platform/resources/resources.h"

namespace kiwaro::strokes {
namespace {

// The table among the program's resources, read once; an empty table when there is none.
template <typename Table>
const Table& ProgramTable(int id) {
    static const std::unique_ptr<const Table> table = [id] {
        const auto bytes = resources::Find("STROKES", id);
        return std::make_unique<const Table>(bytes ? Table(*bytes) : Table());
    }();
    return *table;
}

}  // namespace

const MedianTable& ProgramMedians() { return ProgramTable<MedianTable>(101); }
const OutlineTable& ProgramOutlines() { return ProgramTable<OutlineTable>(102); }

}  // namespace kiwaro::strokes
