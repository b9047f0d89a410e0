// Speaks the movies' voices for the movie compiler: a small process that starts espeak-ng once
// and speaks each text in a child forked from itself. espeak-ng carries state from one utterance
// to the next, so every text is spoken from the state just after the start, and the same text
// always gives the same samples; forking this small process is much cheaper than forking the
// compiler.
//   kiwaro_speaker VOICE PITCH WORDS-PER-MINUTE
// On its standard input and output (native byte order, 32-bit lengths):
//   out, once:      the sample rate, or 0 and a reason on standard error when espeak-ng fails
//   in, a request:  length, UTF-8 SSML text
//   out, an answer: status (0: spoken), length, 16-bit mono samples
// It ends at the end of its input.
#include <espeak-ng/speak_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/movies/whole_io.h"

namespace {

int g_samplesOut = -1;  // the speaking child's end of its pipe

using kiwaro::movies::Whole;

int Collect(short* wav, int count, espeak_EVENT*) {
    if (!wav || count <= 0) return 0;
    const char* from = reinterpret_cast<const char*>(wav);
    const bool sent = Whole(static_cast<std::size_t>(count) * sizeof(short),
                            [&](std::size_t at, std::size_t left) { return ::write(g_samplesOut, from + at, left); });
    return sent ? 0 : 1;  // 1 stops the synthesis
}

bool ReadAll(int fd, void* to, std::size_t size) {
    return Whole(size, [&](std::size_t at, std::size_t left) { return ::read(fd, static_cast<char*>(to) + at, left); });
}

bool WriteAll(int fd, const void* from, std::size_t size) {
    return Whole(size, [&](std::size_t at, std::size_t left) { return ::write(fd, static_cast<const char*>(from) + at, left); });
}

// The samples of one text, spoken in a child; false when the child fails.
bool Speak(const std::string& text, std::vector<char>& samples) {
    samples.clear();
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        g_samplesOut = fds[1];
        const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
        ::_exit(e == EE_OK ? 0 : 1);
    }
    ::close(fds[1]);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) samples.insert(samples.end(), buffer, buffer + n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && !samples.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VOICE PITCH WORDS-PER-MINUTE\n", argv[0]);
        return 2;
    }
    std::int32_t rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0) {
        std::fprintf(stderr, "Cannot start espeak-ng\n");
        rate = 0;
    } else if (espeak_SetVoiceByName(argv[1]) != EE_OK) {
        std::fprintf(stderr, "espeak-ng has no voice %s\n", argv[1]);
        rate = 0;
    }
    if (!WriteAll(1, &rate, sizeof rate) || rate == 0) return 1;
    espeak_SetParameter(espeakRATE, std::atoi(argv[3]), 0);
    espeak_SetParameter(espeakPITCH, std::atoi(argv[2]), 0);
    espeak_SetSynthCallback(Collect);

    std::string text;
    std::vector<char> samples;
    for (;;) {
        std::uint32_t length = 0;
        if (!ReadAll(0, &length, sizeof length)) return 0;  // the compiler is done
        if (length > (1u << 20)) return 1;
        text.resize(length);
        if (!ReadAll(0, text.data(), length)) return 1;
        const bool spoken = Speak(text, samples);
        const std::uint32_t answer[2] = {spoken ? 0u : 1u, spoken ? static_cast<std::uint32_t>(samples.size()) : 0u};
        if (!WriteAll(1, answer, sizeof answer)) return 1;
        if (spoken && !WriteAll(1, samples.data(), samples.size())) return 1;
    }
}
