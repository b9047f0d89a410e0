#pragma once
// The display list after each frame of a timeline (internal to the check tool and the rasteriser).
#include <map>
#include <optional>
#include <vector>

#include "platform/swf/swf.h"

namespace kiwaro::movies {

struct Placed {
    std::uint16_t id = 0;
    swf::Matrix matrix;
    std::optional<swf::ColorTransform> color;
    std::optional<std::uint16_t> clip_depth;
    int placed_frame = 0;  // 0-based frame in which the object appeared
};

using DisplayList = std::map<std::uint16_t, Placed>;  // by depth

// One display list for each shown frame, in order.
inline std::vector<DisplayList> DisplayLists(const std::vector<swf::Tag>& tags) {
    std::vector<DisplayList> frames;
    DisplayList now;
    for (const swf::Tag& tag : tags) {
        if (const auto* p = std::get_if<swf::PlaceObject2>(&tag)) {
            auto it = now.find(p->depth);
            if (!p->move || it == now.end()) {
                if (!p->character_id) continue;  // a move of nothing
                Placed placed;
                placed.placed_frame = static_cast<int>(frames.size());
                it = now.insert_or_assign(p->depth, placed).first;
            } else if (p->character_id && *p->character_id != it->second.id) {
                it->second.placed_frame = static_cast<int>(frames.size());
            }
            Placed& o = it->second;
            if (p->character_id) o.id = *p->character_id;
            if (p->matrix) o.matrix = *p->matrix;
            if (p->color_transform) o.color = *p->color_transform;
            if (p->clip_depth) o.clip_depth = *p->clip_depth;
        } else if (const auto* r = std::get_if<swf::RemoveObject2>(&tag)) {
            now.erase(r->depth);
        } else if (std::holds_alternative<swf::ShowFrame>(tag)) {
            frames.push_back(now);
        }
    }
    return frames;
}

}  // namespace kiwaro::movies
