#include "platform/mci/sequencer.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/mci/mci.h"
#include "platform/mci/midi_file.h"

namespace kiwaro::mci {
namespace {

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr std::uint64_t kTailFrames = 2 * audio::kMixerRate;  // notes ring out after the end

std::string SoundFontPath() {
    const char* chosen = std::getenv("KIWARO_SOUNDFONT");
    return chosen != nullptr ? chosen : kDefaultSoundFont;
}

// FluidSynth and the sound libraries it pulls in are loaded when a tune is first opened, not
// when the program starts: most runs never play music.
#define KIWARO_FLUID_FUNCTIONS(X)                                                                      \
    X(fluid_set_log_function) X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) \
    X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload) X(fluid_synth_system_reset)         \
    X(fluid_synth_all_sounds_off) X(fluid_synth_noteon) X(fluid_synth_noteoff) X(fluid_synth_cc)       \
    X(fluid_synth_key_pressure) X(fluid_synth_program_change) X(fluid_synth_channel_pressure)          \
    X(fluid_synth_pitch_bend) X(fluid_synth_write_float)

struct Fluid {
#define KIWARO_FLUID_POINTER(name) decltype(&::name) name = nullptr;
    KIWARO_FLUID_FUNCTIONS(KIWARO_FLUID_POINTER)
#undef KIWARO_FLUID_POINTER
};

// The library's functions, or null when it cannot be loaded (then there is no MIDI device).
const Fluid* LoadFluid() {
    static const Fluid* loaded = [] () -> const Fluid* {
        void* library = ::dlopen(KIWARO_FLUIDSYNTH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return nullptr;
        static Fluid fluid;
        bool complete = true;
#define KIWARO_FLUID_RESOLVE(name)                                                      \
    fluid.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    complete = complete && fluid.name != nullptr;
        KIWARO_FLUID_FUNCTIONS(KIWARO_FLUID_RESOLVE)
#undef KIWARO_FLUID_RESOLVE
        return complete ? &fluid : nullptr;  // the library stays loaded for the program's life
    }();
    return loaded;
}

// Only called once a synthesizer exists, which needs the library loaded.
const Fluid& F() { return *LoadFluid(); }

// One synthesizer for the program, loaded once: a sequencer device borrows it while open.
class Synthesizer {
public:
    // The synthesizer, reset, or null when it is in use or cannot be made (`error` says which).
    fluid_synth_t* Borrow(std::uint32_t& error) {
        std::lock_guard guard(lock_);
        if (borrowed_) {
            error = kSequencerInUse;
            return nullptr;
        }
        const std::string font = SoundFontPath();
        if (synth_ == nullptr || font != font_) {
            Drop();
            if (!Load(font)) {
                error = kNoMidiPresent;
                return nullptr;
            }
        }
        F().fluid_synth_system_reset(synth_);
        borrowed_ = true;
        return synth_;
    }

    void Return() {
        std::lock_guard guard(lock_);
        borrowed_ = false;
    }

private:
    bool Load(const std::string& font) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(font, ec) || LoadFluid() == nullptr) return false;
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            F().fluid_set_log_function(level, nullptr, nullptr);  // failures surface as result codes
        }
        settings_ = F().new_fluid_settings();
        F().fluid_settings_setnum(settings_, "synth.sample-rate", audio::kMixerRate);
        F().fluid_settings_setnum(settings_, "synth.gain", 0.5);
        synth_ = F().new_fluid_synth(settings_);
        if (synth_ == nullptr || F().fluid_synth_sfload(synth_, font.c_str(), 1) == FLUID_FAILED) {
            Drop();
            return false;
        }
        font_ = font;
        return true;
    }

    void Drop() {
        if (synth_ != nullptr) F().delete_fluid_synth(synth_);
        if (settings_ != nullptr) F().delete_fluid_settings(settings_);
        synth_ = nullptr;
        settings_ = nullptr;
        font_.clear();
    }

    std::mutex lock_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::string font_;
    bool borrowed_ = false;
};

Synthesizer& TheSynthesizer() {
    static Synthesizer* synth = new Synthesizer;  // never destroyed: the mixer may render at exit
    return *synth;
}

void Send(fluid_synth_t* synth, const MidiEvent& e) {
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80: F().fluid_synth_noteoff(synth, channel, e.data1); break;
        case 0x90: F().fluid_synth_noteon(synth, channel, e.data1, e.data2); break;
        case 0xA0: F().fluid_synth_key_pressure(synth, channel, e.data1, e.data2); break;
        case 0xB0: F().fluid_synth_cc(synth, channel, e.data1, e.data2); break;
        case 0xC0: F().fluid_synth_program_change(synth, channel, e.data1); break;
        case 0xD0: F().fluid_synth_channel_pressure(synth, channel, e.data1); break;
        case 0xE0: F().fluid_synth_pitch_bend(synth, channel, e.data1 | e.data2 << 7); break;
        default: break;
    }
}

}  // namespace

// Shared by the device (user-interface thread) and its mixer source (output thread).
struct Sequencer::State {
    std::mutex lock;
    fluid_synth_t* synth = nullptr;
    MidiTune tune;
    audio::SourceId source = 0;
    std::uint64_t position = 0;  // frames played
    std::size_t next = 0;        // the next event to send
    bool playing = false;
    bool paused = false;
    std::uint64_t tail = 0;  // frames still to render after the end

    // Sends the events that are due and notices the end. Called with the lock held.
    void Settle() {
        while (next < tune.events.size() && tune.events[next].frame <= position) Send(synth, tune.events[next++]);
        if (playing && position >= tune.endFrame) {
            playing = false;
            tail = kTailFrames;
        }
    }

    void Synthesize(float* out, std::size_t frames) {
        F().fluid_synth_write_float(synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
    }

    std::size_t Render(float* out, std::size_t frames) {
        std::lock_guard guard(lock);
        std::size_t done = 0;
        while (done < frames && playing) {
            const std::uint64_t until =
                next < tune.events.size() ? std::min(tune.events[next].frame, tune.endFrame) : tune.endFrame;
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, until - position));
            Synthesize(out + 2 * done, n);
            position += n;
            done += n;
            Settle();
        }
        const std::size_t ringing = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, tail));
        Synthesize(out + 2 * done, ringing);
        tail -= ringing;
        done += ringing;
        std::fill(out + 2 * done, out + 2 * frames, 0.0f);
        return frames;
    }
};

std::uint32_t Sequencer::Open(std::span<const std::byte> file, std::unique_ptr<Sequencer>& device) {
    auto tune = ParseMidi(file, audio::kMixerRate);
    if (!tune) return kInvalidFile;
    std::uint32_t error = 0;
    fluid_synth_t* synth = TheSynthesizer().Borrow(error);
    if (synth == nullptr) return error;
    auto state = std::make_shared<State>();
    state->synth = synth;
    state->tune = std::move(*tune);
    state->source = audio::AddSource(audio::kMixerRate, 2,
                                     [state](float* out, std::size_t frames) { return state->Render(out, frames); });
    device.reset(new Sequencer(std::move(state)));
    return 0;
}

Sequencer::Sequencer(std::shared_ptr<State> state) : state_(std::move(state)) {}

Sequencer::~Sequencer() {
    audio::RemoveSource(state_->source);  // after this the output no longer renders the tune
    F().fluid_synth_all_sounds_off(state_->synth, -1);
    TheSynthesizer().Return();
}

void Sequencer::Play() {
    std::lock_guard guard(state_->lock);
    if (state_->position >= state_->tune.endFrame) return;  // at the end there is nothing left to play
    state_->playing = true;
    state_->paused = false;
    state_->tail = 0;
    state_->Settle();
}

void Sequencer::Pause() {
    std::lock_guard guard(state_->lock);
    if (!state_->playing) return;
    state_->playing = false;
    state_->paused = true;
    state_->tail = 0;
    F().fluid_synth_all_sounds_off(state_->synth, -1);
}

const char* Sequencer::Mode() const {
    std::lock_guard guard(state_->lock);
    return state_->playing ? "playing" : state_->paused ? "paused" : "stopped";
}

}  // namespace kiwaro::mci
