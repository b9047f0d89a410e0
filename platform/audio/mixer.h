#pragma once
// The one mixer of the program. Every sound (button voices, music, movie sounds) is a source that
// renders PCM frames; the mixer resamples each to 44100 Hz stereo float, sums them and clamps the
// sum to [-1, 1]. The installed output (output.h) pulls the mix.
//
// A source, for example a movie's sound stream:
//
//   audio::SourceId id = audio::AddSource(22050, 1, [stream](float* out, std::size_t frames) {
//       return stream->Render(out, frames);   // interleaved samples in [-1, 1]
//   });
//   ...
//   audio::RemoveSource(id);
//
// The render function writes up to `frames` frames of interleaved samples at the rate and channel
// count given when the source was added, and returns how many it wrote; fewer than asked means
// the source has ended, and the mixer drops it. It runs on the output's thread while the mixer
// holds its lock: it must be quick, must not block on the user interface and must not call the
// mixer. Once RemoveSource has returned, the render function is never called again, so the data
// it reads may be released then.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kiwaro::audio {

inline constexpr int kMixerRate = 44100;
inline constexpr int kMixerChannels = 2;

using SourceId = std::uint64_t;  // 0 names no source
using RenderFunction = std::function<std::size_t(float* out, std::size_t frames)>;

// Starts a source of 1 or 2 channels at any rate from 1 to 384000 Hz; 0 when those are unusable.
SourceId AddSource(int rate, int channels, RenderFunction render);
// Stops a source; returns once it can no longer be called. Unknown or ended ids are ignored.
void RemoveSource(SourceId id);
// True while the source has not ended and has not been removed.
bool IsSourcePlaying(SourceId id);

// For outputs: writes the next `frames` frames of the mix (interleaved stereo) to `out`.
void Mix(float* out, std::size_t frames);

// Sees every mixed block as it leaves the mixer (benchmarks time the first sound with it).
// Runs under the mixer's lock on the output's thread; an empty function removes it.
void SetMixObserver(std::function<void(const float* mix, std::size_t frames)> observer);

}  // namespace kiwaro::audio
