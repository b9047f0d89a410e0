#include "content/movies/voice.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "content/movies/cache.h"
#include "platform/failure/failure.h"

namespace kiwaro::movies {
namespace {

// The same light voice as the button voices, a little slower for new words. espeak-ng is started
// once in this process (the command would load its dictionaries again for every movie); each
// voice is then spoken in a forked child, since espeak-ng carries state from one utterance to the
// next and the same text must always give the same samples.
constexpr const char* kVoice = "cmn-latn-pinyin+f4";
constexpr int kPitch = 56;
constexpr int kWordsPerMinute = 110;
// 16-bit mono samples at espeak-ng's own rate, so LAME does not resample; speech needs no more
// than 32 kbit/s, and LAME's quick mode is indistinguishable on a synthetic voice. No tag frame:
// the movie keeps only the audio frames.
constexpr int kBitRate = 32;
constexpr int kEncoderQuality = 7;

int g_samplesOut = -1;  // the child's end of the pipe

int Collect(short* wav, int count, espeak_EVENT*) {
    if (!wav || count <= 0) return 0;
    const char* p = reinterpret_cast<const char*>(wav);
    std::size_t left = static_cast<std::size_t>(count) * sizeof(short);
    while (left > 0) {
        const ssize_t n = ::write(g_samplesOut, p, left);
        if (n <= 0) return 1;  // stops the synthesis
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Starts espeak-ng once; its sample rate.
int Speaker() {
    static int rate = [] {
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (r <= 0) throw Failure(QStringLiteral("Cannot start espeak-ng"));
        if (espeak_SetVoiceByName(kVoice) != EE_OK) throw Failure(QStringLiteral("espeak-ng has no voice %1").arg(QLatin1String(kVoice)));
        espeak_SetParameter(espeakRATE, kWordsPerMinute, 0);
        espeak_SetParameter(espeakPITCH, kPitch, 0);
        espeak_SetSynthCallback(Collect);
        return r;
    }();
    return rate;
}

}  // namespace

QByteArray SpeakText(const QString& ssml) {
    Speaker();
    const QByteArray text = ssml.toUtf8();
    int fds[2];
    if (::pipe(fds) != 0) throw Failure(QStringLiteral("Cannot open a pipe for the voice"));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw Failure(QStringLiteral("Cannot fork to speak the voice"));
    }
    if (child == 0) {
        ::close(fds[0]);
        g_samplesOut = fds[1];
        const espeak_ERROR e = espeak_Synth(text.constData(), static_cast<size_t>(text.size()) + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8 | espeakSSML, nullptr, nullptr);
        ::_exit(e == EE_OK ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray samples;
    char buffer[1 << 15];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) samples.append(buffer, n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || samples.isEmpty()) {
        throw Failure(QStringLiteral("espeak-ng could not speak %1").arg(ssml));
    }
    return samples;
}

namespace {

QByteArray ToolVersions() {
    const char* data = nullptr;
    static const QByteArray versions = QByteArray(espeak_Info(&data)) + " LAME " + get_lame_version();
    return versions;
}

struct Encoder {
    lame_global_flags* flags = lame_init();
    ~Encoder() {
        if (flags) lame_close(flags);
    }
};

void Quiet(const char*, va_list) {}

// Bit rates (kbit/s) of MPEG-2 and 2.5 layer III, and of MPEG-1 layer III.
constexpr int kRatesLow[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRatesHigh[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

}  // namespace

swf::DefineSound SoundFromMp3(const QByteArray& mp3, std::uint16_t id) {
    const auto* b = reinterpret_cast<const unsigned char*>(mp3.constData());
    const qsizetype n = mp3.size();
    qsizetype at = 0;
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
        if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) {
            ++at;  // not a frame: a tag or padding
            continue;
        }
        const int version = (b[at + 1] >> 3) & 3;  // 0: MPEG 2.5, 2: MPEG 2, 3: MPEG 1
        const int layer = (b[at + 1] >> 1) & 3;    // 1: layer III
        const int rateIndex = (b[at + 2] >> 4) & 15;
        const int freqIndex = (b[at + 2] >> 2) & 3;
        const int padding = (b[at + 2] >> 1) & 1;
        if (version == 1 || layer != 1 || freqIndex == 3 || kRatesLow[rateIndex] == 0) {
            ++at;
            continue;
        }
        static constexpr int kFreq[3] = {44100, 48000, 32000};
        const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
        const int freq = kFreq[freqIndex] / divisor;
        const int bitrate = (version == 3 ? kRatesHigh : kRatesLow)[rateIndex] * 1000;
        const int perFrame = version == 3 ? 1152 : 576;
        const qsizetype length = (version == 3 ? 144 : 72) * bitrate / freq + padding;
        if (at + length > n) break;
        if (rate == 0) rate = freq;
        if (freq != rate) throw Failure(QStringLiteral("The voice changes its sample rate"));
        if ((b[at + 3] >> 6) != 3) throw Failure(QStringLiteral("The voice is not mono"));
        const auto* frame = reinterpret_cast<const std::byte*>(b + at);
        sound.data.insert(sound.data.end(), frame, frame + length);
        samples += static_cast<std::uint32_t>(perFrame);
        at += length;
    }
    if (samples == 0) throw Failure(QStringLiteral("The voice holds no MP3 frame"));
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
    out.truncate(written + flushed);
    return out;
}

QString VoiceText(const QStringList& phrases) {
    static const QRegularExpression pinyin(QStringLiteral("^[a-zü]{1,6}[1-5]( [a-zü]{1,6}[1-5])*$"));
    QString ssml = QStringLiteral("<speak>");
    for (int i = 0; i < phrases.size(); ++i) {
        if (!pinyin.match(phrases[i]).hasMatch()) throw Failure(QStringLiteral("\"%1\" is not tone-numbered pinyin").arg(phrases[i]));
        if (i > 0) ssml += i == 1 ? QStringLiteral("<break time=\"700ms\"/>") : QStringLiteral("<break time=\"450ms\"/>");
        ssml += phrases[i];
    }
    ssml += QStringLiteral("</speak>");
    return ssml;
}

int SpeechRate() { return Speaker(); }

swf::DefineSound SpeakPhrases(const QStringList& phrases, std::uint16_t id, const std::filesystem::path& cache) {
    const QString ssml = VoiceText(phrases);
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(ToolVersions());
    key.addData(QStringLiteral("%1 %2 %3").arg(QLatin1String(kVoice)).arg(kPitch).arg(kWordsPerMinute).toUtf8());
    key.addData(QStringLiteral("%1 kbit/s quality %2").arg(kBitRate).arg(kEncoderQuality).toUtf8());
    key.addData(ssml.toUtf8());
    const QString name = QString::fromLatin1(key.result().toHex().left(32)) + QStringLiteral(".mp3");
    ContentCache store(cache / "movie-voices");
    if (auto hit = store.Get(name)) return SoundFromMp3(*hit, id);

    const QByteArray encoded = EncodeMp3(SpeakText(ssml), SpeechRate());
    swf::DefineSound sound = SoundFromMp3(encoded, id);
    store.Put(name, encoded);
    return sound;
}

}  // namespace kiwaro::movies
