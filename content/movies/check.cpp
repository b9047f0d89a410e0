#include "content/movies/check.h"

#include <set>

#include "content/movies/display_list.h"
#include "platform/failure/failure.h"
#include "platform/swf/swf.h"

namespace kiwaro::movies {

QStringList CheckMovie(std::span<const std::byte> file, int strokes) {
    QStringList problems;
    if (file.size() < 8 || file[0] != std::byte{'C'} || file[1] != std::byte{'W'} || file[2] != std::byte{'S'}) {
        problems << QStringLiteral("not a compressed movie (CWS)");
    } else if (file[3] != std::byte{5}) {
        problems << QStringLiteral("format version %1, not 5").arg(int(file[3]));
    }
    if (file.size() < 5 * 1024 || file.size() > 80 * 1024) {
        problems << QStringLiteral("%1 bytes, outside 5 KB to 80 KB").arg(file.size());
    }
    swf::Movie movie;
    try {
        movie = swf::Read(file);
    } catch (const Failure& f) {
        return problems << f.description();
    }
    if (movie.frame_size != swf::Rect{0, 10000, 0, 8000}) problems << QStringLiteral("the stage is not 500 x 400 pixels");
    if (movie.frame_rate != 12 * 256) problems << QStringLiteral("%1 frames a second, not 12").arg(movie.FramesPerSecond());

    const std::vector<DisplayList> frames = DisplayLists(movie.tags);
    if (frames.empty() || movie.frame_count != frames.size()) {
        problems << QStringLiteral("the header counts %1 frames, the timeline shows %2").arg(movie.frame_count).arg(frames.size());
    }

    // The voice: an MP3 sound started before the first frame is shown, once at a time.
    std::set<std::uint16_t> mp3;
    bool started = false;
    for (const swf::Tag& tag : movie.tags) {
        if (std::holds_alternative<swf::ShowFrame>(tag)) break;
        if (const auto* s = std::get_if<swf::DefineSound>(&tag)) {
            if (s->format == swf::SoundFormat::Mp3 && !s->stereo && (s->rate == 1 || s->rate == 2) && s->data.size() > 2 &&
                s->sample_count > 0) {
                mp3.insert(s->id);
            }
        } else if (const auto* s = std::get_if<swf::StartSound>(&tag)) {
            if (mp3.contains(s->sound_id) && s->no_multiple && !s->stop) started = true;
        }
    }
    if (!started) problems << QStringLiteral("no mono MP3 voice at 11 or 22 kHz starts in the first frame with \"no multiple\"");

    // Strokes: what a mask ever reveals, and of that what stands unmasked at the end.
    std::set<std::uint16_t> revealed;
    for (const DisplayList& list : frames) {
        for (const auto& [depth, placed] : list) {
            if (!placed.clip_depth) continue;
            for (auto it = list.upper_bound(depth); it != list.end() && it->first <= *placed.clip_depth; ++it) {
                revealed.insert(it->second.id);
            }
        }
    }
    int standing = 0;
    if (!frames.empty()) {
        const DisplayList& last = frames.back();
        std::set<std::uint16_t> masked;
        for (const auto& [depth, placed] : last) {
            if (placed.clip_depth) {
                for (auto it = last.upper_bound(depth); it != last.end() && it->first <= *placed.clip_depth; ++it) masked.insert(it->first);
            }
        }
        for (const auto& [depth, placed] : last) {
            if (!placed.clip_depth && !masked.contains(depth) && revealed.contains(placed.id)) ++standing;
        }
    }
    if (static_cast<int>(revealed.size()) != strokes || standing != strokes) {
        problems << QStringLiteral("%1 strokes written and %2 standing at the end, the stroke data has %3")
                        .arg(revealed.size()).arg(standing).arg(strokes);
    }
    return problems;
}

}  // namespace kiwaro::movies
