/*
 * Reads a compressed movie back through the swf reader and the display lists it yields for each
 * frame, and checks it against the rules listed in the header. A mask is a placed object with a
 * clip depth, and it reveals every object placed above it up to that depth. Revealed feeds both
 * the stroke count and StrokeOrder, which matches each revealed shape to the expected stroke whose
 * outline box is nearest. CheckMovie gathers its problems as text and stops early only when the
 * file cannot be parsed.
 */
#include "content/movies/check.h"

#include <QLineF>
#include <map>
#include <set>

#include "content/movies/compose.h"
#include "content/movies/display_list.h"
#include "platform/failure/failure.h"
#include "platform/swf/swf.h"

namespace kiwaro::movies {
namespace {

// The ids of the shapes that masks reveal, in the order they are first revealed.
std::vector<std::uint16_t> Revealed(const std::vector<DisplayList>& frames) {
    // Display lists are ordered by depth, so upper_bound(depth) starts at the first layer above
    // the mask and the loop runs up to the clip depth inclusive. The set keeps each id once, at
    // the first frame and depth where a mask reveals it.
    std::vector<std::uint16_t> order;
    std::set<std::uint16_t> seen;
    for (const DisplayList& list : frames) {
        for (const auto& [depth, placed] : list) {
            if (!placed.clip_depth) continue;
            for (auto it = list.upper_bound(depth); it != list.end() && it->first <= *placed.clip_depth; ++it) {
                if (seen.insert(it->second.id).second) order.push_back(it->second.id);
            }
        }
    }
    return order;
}

std::vector<int> StrokeOrder(const swf::Movie& movie, const std::vector<DisplayList>& frames, const std::vector<Stroke>& strokes) {
    std::map<std::uint16_t, QRectF> shapes;
    for (const swf::Tag& tag : movie.tags) {
        if (const auto* s = std::get_if<swf::DefineShape>(&tag)) {
            // Shape bounds become rectangles in the movie's units, keyed by character id; a later
            // definition with the same id replaces an earlier one.
            shapes[s->id] = QRectF(QPointF(s->bounds.x_min, s->bounds.y_min), QPointF(s->bounds.x_max, s->bounds.y_max));
        }
    }
    std::vector<QRectF> expected;
    // Stroke outlines are mapped by UnitsToTwips so both sets of boxes share one scale.
    for (const Stroke& s : strokes) expected.push_back(UnitsToTwips().mapRect(s.outline.controlPointRect()));
    // A revealed shape is the stroke nearest to it in place and size.
    auto distance = [](const QRectF& a, const QRectF& b) {
        // The distance adds the gap between centres to the differences in width and height; for
        // example, boxes whose centres are 30 apart, one 10 wider, equally tall, score 40.
        return QLineF(a.center(), b.center()).length() + std::abs(a.width() - b.width()) + std::abs(a.height() - b.height());
    };
    std::vector<int> order;
    for (const std::uint16_t id : Revealed(frames)) {
        // best stays -1 when the id has no DefineShape or there are no strokes, and -1 is then
        // pushed as its index.
        int best = -1;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Ties keep the earlier stroke, because only a strictly smaller distance replaces
            // best.
            if (shapes.contains(id) && (best < 0 || distance(shapes[id], expected[i]) < distance(shapes[id], expected[static_cast<std::size_t>(best)]))) {
                best = static_cast<int>(i);
            }
        }
        order.push_back(best);
    }
    return order;
}

}  // namespace

std::vector<int> WrittenStrokeOrder(std::span<const std::byte> file, const std::vector<Stroke>& strokes) {
    const swf::Movie movie = swf::Read(file);
    return StrokeOrder(movie, DisplayLists(movie.tags), strokes);
}

QStringList CheckMovie(std::span<const std::byte> file, const std::vector<Stroke>& strokesInOrder) {
    const int strokes = static_cast<int>(strokesInOrder.size());
    QStringList problems;
    // The first three bytes must be CWS and the fourth holds the format version; fewer than 8
    // bytes cannot hold the header.
    if (file.size() < 8 || file[0] != std::byte{'C'} || file[1] != std::byte{'W'} || file[2] != std::byte{'S'}) {
        problems << QStringLiteral("not a compressed movie (CWS)");
    } else if (file[3] != std::byte{5}) {
        problems << QStringLiteral("format version %1, not 5").arg(int(file[3]));
    }
    // The size is checked even when the header is wrong, so one run can report several problems.
    if (file.size() < 5 * 1024 || file.size() > 80 * 1024) {
        problems << QStringLiteral("%1 bytes, outside 5 KB to 80 KB").arg(file.size());
    }
    swf::Movie movie;
    try {
        movie = swf::Read(file);
    } catch (const Failure& f) {
        // A file the reader rejects returns at once with the reader's description, because every
        // later check needs a parsed movie.
        return problems << f.description();
    }
    // SWF measures the stage in twips, 20 to a pixel: 10000 by 8000 twips is 500 by 400 pixels.
    if (movie.frame_size != swf::Rect{0, 10000, 0, 8000}) problems << QStringLiteral("the stage is not 500 x 400 pixels");
    // The frame rate is 8.8 fixed point, so 12 frames a second is stored as 12 * 256 = 3072.
    if (movie.frame_rate != 12 * 256) problems << QStringLiteral("%1 frames a second, not 12").arg(movie.FramesPerSecond());

    const std::vector<DisplayList> frames = DisplayLists(movie.tags);
    if (frames.empty() || movie.frame_count != frames.size()) {
        problems << QStringLiteral("the header counts %1 frames, the timeline shows %2").arg(movie.frame_count).arg(frames.size());
    }

    // The voice: an MP3 sound started before the first frame is shown, once at a time.
    std::set<std::uint16_t> mp3;
    bool started = false;
    // Only tags before the first ShowFrame count, and the DefineSound must come before its
    // StartSound in that stretch.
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
    const std::vector<std::uint16_t> revealedInOrder = Revealed(frames);
    const std::set<std::uint16_t> revealed(revealedInOrder.begin(), revealedInOrder.end());
    // standing counts objects in the last frame that are not masks, are not under a mask, and
    // carry an id some mask revealed; for example, five strokes written and left unmasked give 5.
    int standing = 0;
    if (!frames.empty()) {
        const DisplayList& last = frames.back();
        std::set<std::uint16_t> masked;
        for (const auto& [depth, placed] : last) {
            if (placed.clip_depth) {
                // masked holds depths, not ids, so a shape placed both under a mask and on its own
                // still counts at its own depth.
                for (auto it = last.upper_bound(depth); it != last.end() && it->first <= *placed.clip_depth; ++it) masked.insert(it->first);
            }
        }
        for (const auto& [depth, placed] : last) {
            if (!placed.clip_depth && !masked.contains(depth) && revealed.contains(placed.id)) ++standing;
        }
    }
    // The order is compared only when both counts match the stroke data, so the indices from
    // StrokeOrder line up with stroke positions.
    if (static_cast<int>(revealed.size()) != strokes || standing != strokes) {
        problems << QStringLiteral("%1 strokes written and %2 standing at the end, the stroke data has %3")
                        .arg(revealed.size()).arg(standing).arg(strokes);
    } else {
        const std::vector<int> order = StrokeOrder(movie, frames, strokesInOrder);
        QStringList written;
        bool inOrder = true;
        for (std::size_t i = 0; i < order.size(); ++i) {
            written << QString::number(order[i]);
            // A stroke written in its place has index i at position i; for example, order 0 2 1
            // fails at positions 1 and 2 and is reported as written.
            inOrder = inOrder && order[i] == static_cast<int>(i);
        }
        if (!inOrder) problems << QStringLiteral("strokes written in the order %1, not in writing order").arg(written.join(QLatin1Char(' ')));
    }
    return problems;
}

}  // namespace kiwaro::movies
