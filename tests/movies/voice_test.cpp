// The movies' voices: LAME's library gives the bytes of the lame command with the same settings,
// and espeak-ng gives the same samples for the same text, whatever it spoke before.
#include <gtest/gtest.h>

#include <QProcess>
#include <cmath>

#include "content/movies/voice.h"
#include "movies/movie_fixture.h"
#include "platform/failure/failure.h"

using namespace kiwaro;
using namespace kiwaro::movies;

namespace {

// The command that made the voices before the encoder ran in process.
QByteArray LameCommand(const QByteArray& samples, int rate, const std::filesystem::path& folder) {
    // Writes the raw samples to voice.pcm in the given folder and runs the lame executable on them
    // as signed little-endian 16-bit mono input, 32 kbit/s, quality 7, with -t and no ReplayGain.
    // The rate goes to -s in kilohertz, so 22050 becomes "22.05". The result is whatever voice.mp3
    // then holds.
    const auto pcm = folder / "voice.pcm";
    const auto mp3 = folder / "voice.mp3";
    kiwaro::testing::WriteBytes(pcm, samples.toStdString());
    QProcess p;
    p.start(QStringLiteral(KIWARO_LAME),
            {QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("--signed"), QStringLiteral("--little-endian"),
             QStringLiteral("--bitwidth"), QStringLiteral("16"), QStringLiteral("-m"), QStringLiteral("m"), QStringLiteral("-b"),
             QStringLiteral("32"), QStringLiteral("-q"), QStringLiteral("7"), QStringLiteral("-t"), QStringLiteral("--noreplaygain"),
             QStringLiteral("-s"), QString::number(rate / 1000.0), QString::fromStdString(pcm.string()),
             QString::fromStdString(mp3.string())});
    // EXPECT rather than ASSERT, so a timeout or a failed run is reported and the output file is
    // still read.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QByteArray::fromStdString(kiwaro::testing::ReadBytes(mp3));
}

// Makes count samples of a sine wave as 16-bit little-endian PCM, the low byte first. For example,
// a peak of 8000 (0x1F40) gives the bytes 0x40 then 0x1F.
QByteArray Tone(int count, int rate, double hertz, double amplitude) {
    QByteArray samples(2 * count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        // Rounding keeps the peak within amplitude, so the 32767 case reaches the top of the
        // qint16 range without overflowing it.
        const auto s = static_cast<qint16>(std::lround(amplitude * std::sin(2 * M_PI * hertz * i / rate)));
        samples[2 * i] = static_cast<char>(s & 0xff);
        samples[2 * i + 1] = static_cast<char>((s >> 8) & 0xff);
    }
    return samples;
}

}  // namespace

// Each case is checked byte for byte against the command's file: real speech, one second of zero
// samples, a tone shorter than one frame, full-scale peaks, and a rate other than SpeechRate().
TEST(MovieVoice, TheLibraryEncodesAsTheLameCommandDoes) {
    kiwaro::testing::TempAppFolder folder(false);
    const int rate = SpeechRate();
    const struct {
        const char* what;
        QByteArray samples;
        int rate;
    } cases[] = {
        {"a movie's voice", SpeakText(VoiceText({QStringLiteral("mi3"), QStringLiteral("yu4 mi3"), QStringLiteral("li2 mi3")})), rate},
        {"one syllable", SpeakText(VoiceText({QStringLiteral("shi2")})), rate},
        {"silence", QByteArray(2 * rate, 0), rate},
        {"shorter than one frame", Tone(300, rate, 440, 8000), rate},
        {"loud to the limit", Tone(rate, rate, 220, 32767), rate},
        {"another rate", Tone(16000, 16000, 330, 12000), 16000},
    };
    for (const auto& c : cases) {
        const QByteArray ours = EncodeMp3(c.samples, c.rate);
        EXPECT_FALSE(ours.isEmpty()) << c.what;
        EXPECT_EQ(ours, LameCommand(c.samples, c.rate, folder.path())) << c.what;
    }
    // What the movie keeps: every frame, at the voice's rate.
    const swf::DefineSound sound = SoundFromMp3(EncodeMp3(cases[0].samples, rate), 1);
    // In a DefineSound record, rate code 2 is the 22 kHz setting.
    EXPECT_EQ(sound.rate, 2);  // 22050 Hz
    // At least one sample for each PCM sample in the input (bytes / 2). The MP3 may carry extra
    // padding samples, so this is not checked for equality.
    EXPECT_GE(sound.sample_count, static_cast<std::uint32_t>(cases[0].samples.size() / 2));
}

// The calls alternate between two texts, so any state the engine kept from the previous text would
// change the samples of the next.
TEST(MovieVoice, TheSameTextGivesTheSameSamplesWhateverCameBefore) {
    const QString mi = VoiceText({QStringLiteral("mi3"), QStringLiteral("yu4 mi3"), QStringLiteral("li2 mi3")});
    const QString shi = VoiceText({QStringLiteral("shi2"), QStringLiteral("shi2 fen1")});
    const QByteArray first = SpeakText(mi);
    const QByteArray other = SpeakText(shi);
    // 2 * SpeechRate() bytes is one second of 16-bit samples.
    ASSERT_GT(first.size(), 2 * SpeechRate());  // three phrases with pauses: more than a second
    EXPECT_NE(first, other);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SpeakText(mi), first) << "round " << i;
        EXPECT_EQ(SpeakText(shi), other) << "round " << i;
    }
}

TEST(MovieVoice, OnlyToneNumberedPinyinReachesTheSpeechEngine) {
    // The phrases are wrapped in speak markup with a pause after each one but the last: 700 ms
    // after the first and 450 ms after the second.
    EXPECT_EQ(VoiceText({QStringLiteral("mi3"), QStringLiteral("yu4 mi3"), QStringLiteral("li2 mi3")}),
              QStringLiteral("<speak>mi3<break time=\"700ms\"/>yu4 mi3<break time=\"450ms\"/>li2 mi3</speak>"));
    // Empty, toneless, trailing space, upper case, markup, an entity and a hanzi are each rejected
    // with a Failure.
    for (const char* phrase : {"", "mi", "mi3 ", "MI3", "mi3<break/>", "mi3 &amp;", "米"}) {
        EXPECT_THROW(VoiceText({QStringLiteral("shi2"), QString::fromUtf8(phrase)}), Failure) << phrase;
    }
}
