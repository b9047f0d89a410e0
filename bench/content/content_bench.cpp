// Prints what each step of making a character movie costs, as the movie compiler runs them, over
// a spread of the six grades' movies: speaking the voice, encoding it, composing the movie and
// writing it compressed; and, as a floor, speaking the same texts in this process. Nothing is read
// from or written to the content cache.
// Usage: bench_content [every-nth-movie]   (default 25: about 105 movies)
#include <QFile>
#include <QGuiApplication>
#include <espeak-ng/speak_lib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/movies/compose.h"
#include "content/movies/moviedata.h"
#include "content/movies/voice.h"
#include "platform/failure/failure.h"
#include "platform/swf/swf.h"

using namespace kiwaro;
using namespace kiwaro::movies;

namespace {

const std::filesystem::path kSource = KIWARO_SOURCE_DIR;

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The numbers of /proc/<pid>/stat from the ppid on (field n of the file at index n - 4).
std::vector<long> StatFields(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string line;
    std::vector<long> fields;
    if (!std::getline(in, line) || line.rfind(')') == std::string::npos) return fields;
    std::istringstream rest(line.substr(line.rfind(')') + 4));  // past ") S "
    long v = 0;
    while (rest >> v) fields.push_back(v);
    return fields;
}

// This process's children still running: the voices' helper.
std::vector<std::filesystem::path> Helpers() {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto fields = StatFields(entry.path() / "stat");
        if (!fields.empty() && fields[0] == getpid()) found.push_back(entry.path() / "stat");
    }
    return found;
}

// CPU time of this process, of its finished children and of the helpers with what they waited
// for (the helper's speaking children), in ms; the helpers' share counts in 10 ms ticks.
double Cpu(const std::vector<std::filesystem::path>& helpers) {
    double ms = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        ms += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    }
    const double tick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& stat : helpers) {
        const auto f = StatFields(stat);  // utime, stime, cutime, cstime: fields 14 to 17
        if (f.size() > 13) ms += static_cast<double>(f[10] + f[11] + f[12] + f[13]) * tick;
    }
    return ms;
}

struct Step {
    const char* name;
    std::vector<double> ms;
    double cpu = 0;
    void Add(double wall, double cpuMs) {
        ms.push_back(wall);
        cpu += cpuMs;
    }
    // Call once all are in.
    double At(double q) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))];
    }
};

QRawFont LoadFont(const char* file) {
    QRawFont f(QString::fromUtf8(file), 40, QFont::PreferNoHinting);
    if (!f.isValid()) throw Failure(QStringLiteral("%1 is not a font").arg(QString::fromUtf8(file)));
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    kiwaro::movies::KeepLargeBuffersInHeap();  // as the movie compiler does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int every = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    try {
        const double startAt = Now();
        const CharacterTable table(kSource / "content/movies/characters.tsv");
        const StrokeOrders orders(kSource / "content/movies/stroke_order.tsv");
        const Fonts fonts{LoadFont(KIWARO_SANS_BOLD_FONT), LoadFont(KIWARO_SANS_FONT), LoadFont(KIWARO_KAITI_FONT)};
        const double readAt = Now();
        SpeechRate();
        const double speakerAt = Now();
        const auto helpers = Helpers();
        const auto Cpu = [&] { return ::Cpu(helpers); };
        std::printf("start: tables and fonts %.1f ms, espeak-ng %.1f ms\n", readAt - startAt, speakerAt - readAt);

        const std::filesystem::path strokes = kSource / "node_modules/hanzi-writer-data";
        Step speak{"speak (espeak-ng)", {}}, encode{"encode (LAME)", {}}, compose{"compose", {}}, write{"write (compressed)", {}},
            total{"the movie", {}};
        std::size_t bytes = 0;
        QStringList texts;
        for (int grade = 1; grade <= 6; ++grade) {
            const auto entries = ReadDefaultList(kSource / "config" / ("qmt0" + std::to_string(grade) + ".ini"));
            for (std::size_t i = 0; i < entries.size(); i += static_cast<std::size_t>(every)) {
                const CharacterLine& line = table.For(entries[i].character, entries[i].occurrence);
                QStringList phrases{line.voice};
                for (const ExampleWord& w : line.words) phrases << NumberedPinyin(w.pinyin);
                const double t0 = Now(), c0 = Cpu();
                texts << VoiceText(phrases);
                const QByteArray samples = SpeakText(texts.back());
                const double t1 = Now(), c1 = Cpu();
                const QByteArray mp3 = EncodeMp3(samples, SpeechRate());
                const double t2 = Now(), c2 = Cpu();
                swf::Movie movie = ComposeMovie(line, ReadStrokes(strokes, entries[i].character, orders), fonts, SoundFromMp3(mp3, 1));
                const double t3 = Now(), c3 = Cpu();
                bytes += swf::Write(movie, true).size();
                const double t4 = Now(), c4 = Cpu();
                speak.Add(t1 - t0, c1 - c0);
                encode.Add(t2 - t1, c2 - c1);
                compose.Add(t3 - t2, c3 - c2);
                write.Add(t4 - t3, c4 - c3);
                total.Add(t4 - t0, c4 - c0);
            }
        }
        std::printf("%zu movies, %.1f KB on average\n", total.ms.size(), static_cast<double>(bytes) / 1024.0 / static_cast<double>(total.ms.size()));
        const double n = static_cast<double>(total.ms.size());
        std::printf("%-20s %26s %14s\n", "step", "wall: median (p90)", "CPU: mean");
        for (Step* s : {&speak, &encode, &compose, &write, &total}) {
            const double median = s->At(0.5), p90 = s->At(0.9);
            std::printf("%-20s %14.2f ms (%7.2f) %11.2f ms\n", s->name, median, p90, s->cpu / n);
        }
        // The floor of speaking: espeak-ng in this process, the same texts one after another,
        // with no fresh state for each (which the movies need: see speaker_main.cpp).
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        espeak_SetVoiceByName("cmn-latn-pinyin+f4");
        espeak_SetSynthCallback([](short*, int, espeak_EVENT*) { return 0; });
        Step floor{"floor: speak in process", {}};
        for (const QString& text : texts) {
            const QByteArray utf8 = text.toUtf8();
            const double t0 = Now(), c0 = Cpu();
            espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakSSML,
                         nullptr, nullptr);
            floor.Add(Now() - t0, Cpu() - c0);
        }
        const double median = floor.At(0.5), p90 = floor.At(0.9);
        std::printf("%-20s %14.2f ms (%7.2f) %11.2f ms\n", floor.name, median, p90, floor.cpu / n);
        std::printf("load average at the end: %s", [] {
            QFile f(QStringLiteral("/proc/loadavg"));
            return f.open(QIODevice::ReadOnly) ? f.readLine().toStdString() : std::string("?\n");
        }().c_str());
    } catch (const Failure& f) {
        std::fprintf(stderr, "bench_content: %s\n", f.what());
        return 1;
    }
    return 0;
}
