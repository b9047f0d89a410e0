/*
 * Walks the movie's tags once and files each shape, sprite and sound definition under its id,
 * keeping pointers into the movie's own tags.
 */
#include "platform/flashplayer/characters.h"

#include <unordered_set>

namespace kiwaro::flashplayer {

Characters IndexCharacters(const swf::Movie& movie) {
    Characters out;
    // One set serves all three kinds, so the first definition of an id wins; for example, a sprite
    // reusing a shape's id is not indexed.
    std::unordered_set<std::uint16_t> taken;
    for (const swf::Tag& tag : movie.tags) {
        if (const auto* shape = std::get_if<swf::DefineShape>(&tag)) {
            if (taken.insert(shape->id).second) out.shapes.emplace(shape->id, shape);
        } else if (const auto* sprite = std::get_if<swf::DefineSprite>(&tag)) {
            if (taken.insert(sprite->id).second) out.sprites.emplace(sprite->id, sprite);
        } else if (const auto* sound = std::get_if<swf::DefineSound>(&tag)) {
            if (taken.insert(sound->id).second) out.sounds.emplace(sound->id, sound);
        }
    }
    return out;
}

}  // namespace kiwaro::flashplayer
