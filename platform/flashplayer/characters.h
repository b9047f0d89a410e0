#pragma once
// The definitions a movie's placements and sound starts name. Shapes, sprites and sounds share
// one id space: the first definition of an id, whatever its kind, is the one that plays; a later
// definition of the same id is ignored. The player and its bounds both take the definitions from
// here, so no id can be counted as one thing and painted as another.
#include <cstdint>
#include <unordered_map>

#include "platform/swf/swf.h"

namespace kiwaro::flashplayer {

struct Characters {
    std::unordered_map<std::uint16_t, const swf::DefineShape*> shapes;
    std::unordered_map<std::uint16_t, const swf::DefineSprite*> sprites;
    std::unordered_map<std::uint16_t, const swf::DefineSound*> sounds;
};

// The movie's definitions, pointing into `movie`, which must outlive them.
Characters IndexCharacters(const swf::Movie& movie);

}  // namespace kiwaro::flashplayer
