#pragma once
// The layout of a module's embedded resource table, written by kiwaro_embed_resources.

namespace kiwaro::resources {
struct Entry {
    const char* type;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};
}  // namespace kiwaro::resources

// Hidden: a pack's lookup must bind to the pack's own table, never to the program's.
#define KIWARO_RESOURCE_TABLE_VISIBILITY __attribute__((visibility("hidden")))
