/*
 * Turns a movie's start-sound tags into sources for the program's mixer. OpenStream picks a
 * PcmStream for raw little-endian PCM or an Mp3Stream decoded with mpg123, and both turn samples
 * into floats in [-1, 1) and follow the in and out points and loop count that Span derives. Each
 * stream holds the movie's shared pointer, so the sound bytes it reads outlive the player.
 * MovieSounds::Start first forgets sources the mixer has finished, then handles stop, "no
 * multiple" and the cap before it adds a render callback that owns the stream.
 */
#include "platform/flashplayer/movie_sounds.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace kiwaro::flashplayer {
namespace {

// One playing instance of a sound. Render runs on the mixer's thread only.
class Stream {
public:
    virtual ~Stream() = default;
    // Writes up to `frames` frames; fewer means the sound has ended.
    virtual std::size_t Render(float* out, std::size_t frames) = 0;
    // Each subclass sets these before Start reads them to create the mixer source.
    int rate = 0;
    int channels = 1;
};

// Where a start plays from and to, in frames of the sound, and how often.
struct Span {
    std::size_t first = 0;
    // SIZE_MAX means the end of the data; PcmStream clamps it to the real length.
    std::size_t last = SIZE_MAX;  // one past the end
    int plays = 1;

    // In and out points count samples at 44100 Hz, whatever the sound's own rate.
    static Span Of(const swf::StartSound& start, int rate) {
        auto frames = [rate](std::uint32_t at44) {
            // The 64-bit product cannot overflow: an in point of 44100 at a 22050 Hz sound gives
            // frame 22050.
            return static_cast<std::size_t>(static_cast<std::uint64_t>(at44) * static_cast<std::uint64_t>(rate) / 44100);
        };
        Span s;
        if (start.in_point) s.first = frames(*start.in_point);
        if (start.out_point) s.last = frames(*start.out_point);
        // A loop count of zero, or none, still plays once.
        s.plays = std::max(1, int{start.loop_count.value_or(1)});
        return s;
    }
};

class PcmStream : public Stream {
public:
    PcmStream(std::shared_ptr<const swf::Movie> keep, const swf::DefineSound& sound, Span span)
        : keep_(std::move(keep)), data_(sound.data), sixteen_(sound.sixteen_bit), span_(span) {
        rate = sound.SampleRate();
        channels = sound.stereo ? 2 : 1;
        // For example, 16-bit stereo makes 4-byte frames, so 1000 bytes hold 250 frames; the
        // clamps then make an in point past the end play nothing.
        std::size_t frame_bytes = static_cast<std::size_t>(channels) * (sixteen_ ? 2 : 1);
        span_.last = std::min(span_.last, data_.size() / frame_bytes);
        span_.first = std::min(span_.first, span_.last);
        pos_ = span_.first;
    }

    std::size_t Render(float* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            if (pos_ == span_.last) {
                // Each pass through the span uses one play. An empty span stops at once, since
                // rewinding it would loop here without writing anything.
                if (--span_.plays <= 0 || span_.first == span_.last) break;
                pos_ = span_.first;
            }
            std::size_t n = std::min(frames - done, span_.last - pos_);
            for (std::size_t i = 0; i < n * static_cast<std::size_t>(channels); ++i) {
                std::size_t sample = pos_ * static_cast<std::size_t>(channels) + i;
                out[done * static_cast<std::size_t>(channels) + i] = Sample(sample);
            }
            pos_ += n;
            done += n;
        }
        return done;
    }

private:
    float Sample(std::size_t i) const {
        if (!sixteen_) {
            // An 8-bit sample of 0 gives -1, 128 gives 0 and 255 gives about 0.992.
            return (std::to_integer<int>(data_[i]) - 128) / 128.0f;  // 8-bit samples are unsigned
        }
        // Sample i is two little-endian bytes at byte 2i.
        auto v = static_cast<std::int16_t>(std::to_integer<unsigned>(data_[2 * i]) |
                                           std::to_integer<unsigned>(data_[2 * i + 1]) << 8);
        return v / 32768.0f;
    }

    std::shared_ptr<const swf::Movie> keep_;
    // Refers into the sound's bytes, which the movie held by keep_ owns, so the reference stays
    // valid while the stream lives.
    const std::vector<std::byte>& data_;
    bool sixteen_;
    Span span_;
    std::size_t pos_ = 0;
};

class Mp3Stream : public Stream {
public:
    // Nothing when the data does not start like an MP3 stream.
    static std::unique_ptr<Mp3Stream> Open(std::shared_ptr<const swf::Movie> keep, const swf::DefineSound& sound,
                                           const swf::StartSound& start) {
        static std::once_flag init;
        // Runs mpg123's global setup once, even when streams open on several threads.
        std::call_once(init, [] { mpg123_init(); });
        if (sound.data.size() < 2) return nullptr;
        // The sound data opens with a 16-bit count of samples to skip after a seek.
        std::span<const std::byte> frames = std::span(sound.data).subspan(2);
        std::unique_ptr<Mp3Stream> s(new Mp3Stream(std::move(keep), frames));
        // A null handle means mpg123 could not create the decoder or open the data.
        if (!s->handle_) return nullptr;
        long rate = 0;
        int channels = 0, encoding = 0;
        // Only mono or stereo with a positive rate is accepted, because Render writes interleaved
        // frames of `channels` floats.
        if (mpg123_getformat(s->handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
            channels > 2) {
            return nullptr;
        }
        s->rate = static_cast<int>(rate);
        s->channels = channels;
        s->span_ = Span::Of(start, s->rate);
        return s;
    }

    ~Mp3Stream() override {
        if (handle_) mpg123_delete(handle_);
    }

    std::size_t Render(float* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            // At the out point, at the end of the data or on damage, one play is used up and
            // decoding starts again from the beginning. The loop ends when no plays are left or
            // the seek fails.
            if (produced_ >= span_.last || !Decode(out, frames, done)) {
                if (--span_.plays <= 0 || !Rewind()) break;
            }
        }
        return done;
    }

private:
    Mp3Stream(std::shared_ptr<const swf::Movie> keep, std::span<const std::byte> data)
        : keep_(std::move(keep)), data_(data) {
        handle_ = mpg123_new(nullptr, nullptr);
        if (!handle_) return;
        mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET, 0);
        // Only signed 16-bit output is allowed, at every rate mpg123 lists, so Decode can read
        // into an int16 buffer.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        }
        // mpg123 reads the in-memory span through Read and Seek with `this` as the handle, so the
        // stream must stay at its address; Open keeps it on the heap.
        if (mpg123_replace_reader_handle(handle_, &Mp3Stream::Read, &Mp3Stream::Seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle_, this) != MPG123_OK) {
            mpg123_delete(handle_);
            handle_ = nullptr;
        }
    }

    static mpg123_ssize_t Read(void* self, void* buffer, std::size_t bytes) {
        auto* s = static_cast<Mp3Stream*>(self);
        // At the end of the data this returns 0, which mpg123 takes as the end of the stream.
        std::size_t n = std::min(bytes, s->data_.size() - s->read_);
        std::memcpy(buffer, s->data_.data() + s->read_, n);
        s->read_ += n;
        return static_cast<mpg123_ssize_t>(n);
    }

    static off_t Seek(void* self, off_t offset, int whence) {
        auto* s = static_cast<Mp3Stream*>(self);
        // Any `whence` other than SEEK_SET or SEEK_CUR counts from the end.
        off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<off_t>(s->read_) : static_cast<off_t>(s->data_.size());
        off_t to = base + offset;
        if (to < 0 || to > static_cast<off_t>(s->data_.size())) return -1;
        s->read_ = static_cast<std::size_t>(to);
        return to;
    }

    // Decodes into out[done..frames); false at the end of the data or on damage.
    bool Decode(float* out, std::size_t frames, std::size_t& done) {
        // 2304 samples hold 1152 stereo frames or 2304 mono ones.
        std::int16_t pcm[2304];
        std::size_t want = std::min<std::size_t>(frames - done, std::size(pcm) / static_cast<std::size_t>(channels));
        std::size_t bytes = 0;
        int rc = mpg123_read(handle_, pcm, want * static_cast<std::size_t>(channels) * sizeof(std::int16_t), &bytes);
        std::size_t got = bytes / (sizeof(std::int16_t) * static_cast<std::size_t>(channels));
        // Frames before the in point are dropped, frames after the out point never written.
        std::size_t skip = produced_ < span_.first ? std::min(got, span_.first - produced_) : 0;
        std::size_t keep = std::min(got - skip, span_.last - std::min(span_.last, produced_ + skip));
        for (std::size_t i = 0; i < keep * static_cast<std::size_t>(channels); ++i) {
            out[done * static_cast<std::size_t>(channels) + i] = pcm[skip * static_cast<std::size_t>(channels) + i] / 32768.0f;
        }
        produced_ += got;
        done += keep;
        // A format change mid-stream is accepted only when the rate and channel count stay the
        // same; otherwise the pass ends.
        if (rc == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0, e = 0;
            return mpg123_getformat(handle_, &r, &c, &e) == MPG123_OK && r == rate && c == channels;
        }
        return rc == MPG123_OK && got > 0;
    }

    bool Rewind() {
        // Resetting the count makes the next pass skip up to the in point again.
        produced_ = 0;
        return mpg123_seek(handle_, 0, SEEK_SET) >= 0;
    }

    std::shared_ptr<const swf::Movie> keep_;
    std::span<const std::byte> data_;
    std::size_t read_ = 0;
    mpg123_handle* handle_ = nullptr;
    Span span_;
    std::size_t produced_ = 0;
};

std::unique_ptr<Stream> OpenStream(std::shared_ptr<const swf::Movie> movie, const swf::DefineSound& sound,
                                   const swf::StartSound& start) {
    switch (sound.format) {
        case swf::SoundFormat::RawNative:  // native means little-endian on every machine we run on
        case swf::SoundFormat::RawLittleEndian:
            return std::make_unique<PcmStream>(std::move(movie), sound, Span::Of(start, sound.SampleRate()));
        case swf::SoundFormat::Mp3:
            return Mp3Stream::Open(std::move(movie), sound, start);
        default:
            return nullptr;
    }
}

}  // namespace

void MovieSounds::Start(const swf::StartSound& start, const swf::DefineSound& sound) {
    // Finished sources go first, so they count neither for "no multiple" nor for the cap.
    std::erase_if(playing_, [](const Playing& p) { return !audio::IsSourcePlaying(p.source); });
    auto same = [&](const Playing& p) { return p.sound_id == sound.id; };
    // A stop removes every playing instance of this sound id.
    if (start.stop) {
        for (const Playing& p : playing_) {
            if (same(p)) audio::RemoveSource(p.source);
        }
        std::erase_if(playing_, same);
        return;
    }
    if ((start.no_multiple && std::any_of(playing_.begin(), playing_.end(), same)) || playing_.size() >= kMaxPlayingSounds) {
        return;
    }
    // The shared pointer lets the callback the mixer keeps own the stream; rate and channels are
    // read before the stream is handed over.
    std::shared_ptr<Stream> stream = OpenStream(movie_, sound, start);
    if (!stream) return;
    int rate = stream->rate;
    int channels = stream->channels;
    audio::SourceId id = audio::AddSource(rate, channels, [stream](float* out, std::size_t frames) {
        return stream->Render(out, frames);
    });
    // Only a nonzero source id is recorded; a zero id is not tracked.
    if (id != 0) playing_.push_back({sound.id, id});
}

void MovieSounds::StopAll() {
    for (const Playing& p : playing_) {
        audio::RemoveSource(p.source);
    }
    playing_.clear();
}

}  // namespace kiwaro::flashplayer
