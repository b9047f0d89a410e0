#pragma once
// The movie's voice: the reading, then the example words, spoken by espeak-ng's pinyin voice and
// encoded as MP3 by LAME; the result is kept in the content cache under a hash of its inputs.
#include <QString>
#include <QStringList>
#include <filesystem>

#include "platform/swf/swf.h"

namespace kiwaro::movies {

// Tone-numbered pinyin phrases, e.g. {"mi3", "yu4 mi3", "li2 mi3"}; each phrase is checked to be
// plain pinyin before it reaches the speech program. Throws Failure when a tool fails.
swf::DefineSound SpeakPhrases(const QStringList& phrases, std::uint16_t id, const std::filesystem::path& cache);

// MPEG audio frames (layer III, mono) as a DefineSound; ID3 tags and anything that is not a
// frame are left out. Throws Failure when no frame is found or the rates disagree.
swf::DefineSound SoundFromMp3(const QByteArray& mp3, std::uint16_t id);

}  // namespace kiwaro::movies
