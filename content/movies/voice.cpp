/*
 * Makes movie sounds from tone-numbered pinyin phrases. VoiceText checks each phrase and builds
 * SSML with pauses between the phrases. SpeakPhrases hashes tool versions, voice and encoder
 * settings and the SSML into a cache name, and reads a cached MP3 when there is one. On a miss,
 * the text is spoken by one helper process that the Speaker singleton starts on first use and
 * reaches over a socket pair. The samples are encoded by LAME, and the MP3 is cut into frames for
 * a DefineSound before it is cached.
 */
#include "content/movies/voice.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "content/movies/cache.h"
#include "content/movies/whole_io.h"
#include "platform/failure/failure.h"

namespace kiwaro::movies {
namespace {

// The same light voice as the button voices, a little slower for new words. espeak-ng speaks in
// a small helper process of its own (kiwaro_speaker), started once; see there why.
constexpr const char* kVoice = "cmn-latn-pinyin+f4";
// Passed to the helper as arguments and hashed into the cache name, so changing any of these gives
// new voice files rather than stale hits.
constexpr int kPitch = 56;
constexpr int kWordsPerMinute = 110;
// 16-bit mono samples at espeak-ng's own rate, so LAME does not resample; speech needs no more
// than 32 kbit/s, and LAME's quick mode is indistinguishable on a synthetic voice. No tag frame:
// the movie keeps only the audio frames.
constexpr int kBitRate = 32;
// Also part of the cache key, together with the bit rate.
constexpr int kEncoderQuality = 7;

bool SendAll(int fd, const void* from, std::size_t size) {
    // A helper that died is a failure, not a signal.
    return Whole(size, [&](std::size_t at, std::size_t left) { return ::send(fd, static_cast<const char*>(from) + at, left, MSG_NOSIGNAL); });
}

bool ReceiveAll(int fd, void* to, std::size_t size) {
    return Whole(size, [&](std::size_t at, std::size_t left) { return ::recv(fd, static_cast<char*>(to) + at, left, 0); });
}

// The helper, started at the first voice and ended with this process.
class Speaker {
public:
    // Built on first call and destroyed at process exit. If the constructor throws, a later call
    // tries to start the helper again.
    static Speaker& The() {
        static Speaker speaker;
        return speaker;
    }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;
    // Closing the socket ends the helper's input, so it returns, and waitpid then reaps it.
    ~Speaker() {
        if (socket_ >= 0) ::close(socket_);  // its input ends, and so does it
        if (pid_ > 0) {
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    int rate() const { return rate_; }

    // One request is a length and the UTF-8 text. The answer is a status and a byte count, then
    // the samples. Any failed transfer, a nonzero status or an empty answer throws with the SSML
    // in the message.
    QByteArray Speak(const QString& ssml) {
        const QByteArray text = ssml.toUtf8();
        const auto length = static_cast<std::uint32_t>(text.size());
        std::uint32_t answer[2] = {1, 0};
        QByteArray samples;
        if (SendAll(socket_, &length, sizeof length) && SendAll(socket_, text.constData(), length) &&
            ReceiveAll(socket_, answer, sizeof answer) && answer[0] == 0 && answer[1] > 0) {
            samples.resize(static_cast<qsizetype>(answer[1]));
            if (ReceiveAll(socket_, samples.data(), answer[1])) return samples;
        }
        throw Failure(QStringLiteral("espeak-ng could not speak %1").arg(ssml));
    }

private:
    Speaker() {
        int ends[2];
        // With close-on-exec the spawned program keeps only the copies dup2 places on its standard
        // input and output, since dup2 clears that flag on the new descriptor. The parent's end is
        // not inherited, so its close is seen as end of input.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw Failure(QStringLiteral("Cannot open a channel to the speaker"));
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        const std::string program = KIWARO_SPEAKER;
        const std::string pitch = std::to_string(kPitch), speed = std::to_string(kWordsPerMinute);
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kVoice), const_cast<char*>(pitch.c_str()),
                              const_cast<char*>(speed.c_str()), nullptr};
        // posix_spawn returns an error number instead of setting errno, which is why strerror
        // takes spawned.
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        socket_ = ends[0];
        if (spawned != 0) {
            pid_ = -1;
            throw Failure(QStringLiteral("Cannot start %1: %2").arg(QString::fromStdString(program), QString::fromLocal8Bit(std::strerror(spawned))));
        }
        std::int32_t rate = 0;
        // The helper's first message is its sample rate. Zero means espeak-ng or the voice could
        // not start.
        if (!ReceiveAll(socket_, &rate, sizeof rate) || rate <= 0) {
            throw Failure(QStringLiteral("Cannot start espeak-ng with the voice %1").arg(QLatin1String(kVoice)));
        }
        rate_ = rate;
    }

    int socket_ = -1;
    pid_t pid_ = -1;
    int rate_ = 0;
};

}  // namespace

QByteArray SpeakText(const QString& ssml) { return Speaker::The().Speak(ssml); }

namespace {

// Computed once. It joins the espeak-ng and LAME version strings so that a tool upgrade changes
// every cache name.
QByteArray ToolVersions() {
    const char* data = nullptr;
    static const QByteArray versions = QByteArray(espeak_Info(&data)) + " LAME " + get_lame_version();
    return versions;
}

// Frees the encoder on every exit from EncodeMp3, including the throws after it is set up.
struct Encoder {
    lame_global_flags* flags = lame_init();
    ~Encoder() {
        if (flags) lame_close(flags);
    }
};

void Quiet(const char*, va_list) {}

// Bit rates (kbit/s) of MPEG-2 and 2.5 layer III, and of MPEG-1 layer III.
constexpr int kRatesLow[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
// Index 0 (free format) and 15 are zero in both tables, so checking one table rejects them for
// every version.
constexpr int kRatesHigh[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

}  // namespace

swf::DefineSound SoundFromMp3(const QByteArray& mp3, std::uint16_t id) {
    const auto* b = reinterpret_cast<const unsigned char*>(mp3.constData());
    const qsizetype n = mp3.size();
    qsizetype at = 0;
    // An ID3v2 tag's size is four 7-bit bytes after a 10-byte header. For example, size bytes 00
    // 00 02 01 give 2<<7 | 1 = 257, so frames start at 267.
    if (n >= 10 && b[0] == 'I' && b[1] == 'D' && b[2] == '3') {
        at = 10 + ((b[6] & 0x7f) << 21 | (b[7] & 0x7f) << 14 | (b[8] & 0x7f) << 7 | (b[9] & 0x7f));
    }
    swf::DefineSound sound;
    sound.id = id;
    sound.format = swf::SoundFormat::Mp3;
    sound.sixteen_bit = true;
    sound.stereo = false;
    sound.data = {std::byte{0}, std::byte{0}};  // no seek samples: the sound starts at its start
    int rate = 0;
    std::uint32_t samples = 0;
    while (at + 4 <= n) {
        // A frame begins with eleven set sync bits. Any other byte is stepped over one at a time.
        if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) {
            ++at;  // not a frame: a tag or padding
            continue;
        }
        const int version = (b[at + 1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
        const int layer = (b[at + 1] >> 1) & 3;    // 1: layer III
        const int rateIndex = (b[at + 2] >> 4) & 15;
        const int freqIndex = (b[at + 2] >> 2) & 3;
        const int padding = (b[at + 2] >> 1) & 1;
        // Rejects version 1, any layer but III, frequency index 3 and bit-rate indices 0 and 15,
        // and then resumes the byte scan.
        if (version == 1 || layer != 1 || freqIndex == 3 || kRatesLow[rateIndex] == 0) {
            ++at;
            continue;
        }
        static constexpr int kFreq[3] = {44100, 48000, 32000};
        const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
        const int freq = kFreq[freqIndex] / divisor;
        const int bitrate = (version == 3 ? kRatesHigh : kRatesLow)[rateIndex] * 1000;
        const int perFrame = version == 3 ? 1152 : 576;
        // For example, MPEG-2 at 32 kbit/s and 22050 Hz gives 72 × 32000 / 22050 = 104 bytes, plus
        // one byte when padded.
        const qsizetype length = (version == 3 ? 144 : 72) * bitrate / freq + padding;
        // A frame cut short by the end of the data ends the scan without being copied.
        if (at + length > n) break;
        if (rate == 0) rate = freq;
        if (freq != rate) throw Failure(QStringLiteral("The voice changes its sample rate"));
        // Channel mode 3 is single channel.
        if ((b[at + 3] >> 6) != 3) throw Failure(QStringLiteral("The voice is not mono"));
        const auto* frame = reinterpret_cast<const std::byte*>(b + at);
        sound.data.insert(sound.data.end(), frame, frame + length);
        samples += static_cast<std::uint32_t>(perFrame);
        at += length;
    }
    if (samples == 0) throw Failure(QStringLiteral("The voice holds no MP3 frame"));
    // Only these three rates have a sound rate code here. Any other rate throws.
    switch (rate) {
        case 11025: sound.rate = 1; break;
        case 22050: sound.rate = 2; break;
        case 44100: sound.rate = 3; break;
        default: throw Failure(QStringLiteral("A movie sound cannot play at %1 Hz").arg(rate));
    }
    sound.sample_count = samples;
    return sound;
}

QByteArray EncodeMp3(const QByteArray& samples, int rate) {
    Encoder lame;
    lame_global_flags* f = lame.flags;
    if (!f) throw Failure(QStringLiteral("Cannot start LAME"));
    // Two bytes per 16-bit sample. An odd trailing byte is ignored.
    const auto count = static_cast<int>(samples.size() / 2);
    lame_set_errorf(f, Quiet);
    lame_set_msgf(f, Quiet);
    lame_set_debugf(f, Quiet);
    lame_set_num_channels(f, 1);
    lame_set_in_samplerate(f, rate);
    lame_set_num_samples(f, static_cast<unsigned long>(count));
    lame_set_mode(f, MONO);
    lame_set_brate(f, kBitRate);
    lame_set_quality(f, kEncoderQuality);
    lame_set_bWriteVbrTag(f, 0);
    lame_set_findReplayGain(f, 0);
    lame_set_write_id3tag_automatic(f, 0);
    if (lame_init_params(f) < 0) throw Failure(QStringLiteral("LAME refuses the voice's settings"));
    // The worst case that LAME names: 1.25 times the samples and 7200 bytes.
    QByteArray out(count + count / 4 + 7200 + 7200, Qt::Uninitialized);
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    const int written = lame_encode_buffer(f, reinterpret_cast<const short*>(samples.constData()), nullptr, count, at,
                                           static_cast<int>(out.size()));
    if (written < 0) throw Failure(QStringLiteral("LAME could not encode the voice (%1)").arg(written));
    const int flushed = lame_encode_flush(f, at + written, static_cast<int>(out.size()) - written);
    if (flushed < 0) throw Failure(QStringLiteral("LAME could not finish the voice (%1)").arg(flushed));
    // Keeps only the bytes LAME wrote.
    out.truncate(written + flushed);
    return out;
}

QString VoiceText(const QStringList& phrases) {
    // Only lowercase letters, ü, tone digits and single spaces pass, so a phrase cannot bring
    // markup into the SSML.
    static const QRegularExpression pinyin(QStringLiteral("^[a-zü]{1,6}[1-5]( [a-zü]{1,6}[1-5])*$"));
    QString ssml = QStringLiteral("<speak>");
    for (int i = 0; i < phrases.size(); ++i) {
        if (!pinyin.match(phrases[i]).hasMatch()) throw Failure(QStringLiteral("\"%1\" is not tone-numbered pinyin").arg(phrases[i]));
        // A 700 ms pause follows the first phrase, and 450 ms separates the later ones. For
        // example, ["mi3", "mi3 fan4"] becomes <speak>mi3<break time="700ms"/>mi3 fan4</speak>.
        if (i > 0) ssml += i == 1 ? QStringLiteral("<break time=\"700ms\"/>") : QStringLiteral("<break time=\"450ms\"/>");
        ssml += phrases[i];
    }
    ssml += QStringLiteral("</speak>");
    return ssml;
}

// Calling this starts the helper if it is not running yet.
int SpeechRate() { return Speaker::The().rate(); }

swf::DefineSound SpeakPhrases(const QStringList& phrases, std::uint16_t id, const std::filesystem::path& cache) {
    const QString ssml = VoiceText(phrases);
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(ToolVersions());
    key.addData(QStringLiteral("%1 %2 %3").arg(QLatin1String(kVoice)).arg(kPitch).arg(kWordsPerMinute).toUtf8());
    key.addData(QStringLiteral("%1 kbit/s quality %2").arg(kBitRate).arg(kEncoderQuality).toUtf8());
    key.addData(ssml.toUtf8());
    // The name is the first 32 hex digits, 128 bits, of the SHA-256 digest.
    const QString name = QString::fromLatin1(key.result().toHex().left(32)) + QStringLiteral(".mp3");
    ContentCache store(cache / "movie-voices");
    // A hit is parsed again with this call's id, so one cached file serves any id.
    if (auto hit = store.Get(name)) return SoundFromMp3(*hit, id);

    const QByteArray encoded = EncodeMp3(SpeakText(ssml), SpeechRate());
    swf::DefineSound sound = SoundFromMp3(encoded, id);
    // Stored only after SoundFromMp3 has accepted the encoding, since it throws before this on a
    // bad file.
    store.Put(name, encoded);
    return sound;
}

void KeepLargeBuffersInHeap() {
    // Allocations under 32 MiB come from the heap instead of mmap, and free memory at the top is
    // kept until it reaches 128 MiB. Setting the mmap threshold also stops glibc from adjusting it
    // dynamically.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace kiwaro::movies
