// Prints the dictation's figures:
//  - how many of the listed characters can be spoken: each entry's movie asked of its pack, its
//    voice taken and played through the mixer (pass a folder of full-content packs to check all
//    2633; this build's own packs hold a sample);
//  - the delay from "再听一遍" to the first sounding sample leaving the mixer (device, clock);
//  - the stroke check at a pen-up: judging the stroke and drawing the pad's marks;
//  - choosing a round from a record of a year of attempts.
// Usage: bench_dictation [packs-folder]
#include <stdlib.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "child/child.h"
#include "lesson/dictation/dictation.h"
#include "lesson/dictation/dictation_window.h"
#include "lesson/dictation/movie_voice.h"
#include "lesson/review/record_reviews.h"
#include "lesson/stroke_marks.h"
#include "lesson/strokes/median_table.h"
#include "platform/audio/mixer.h"
#include "platform/audio/output.h"
#include "platform/com/automation.h"
#include "platform/com/library.h"
#include "platform/dialogs/scripted_dialogs.h"
#include "record/record.h"
#include "shell/application.h"
#include "shell/windows.h"

namespace fs = std::filesystem;
using namespace kiwaro;
using Clock = std::chrono::steady_clock;

namespace {

// Makes a fresh application folder for the bench and returns its path: a unique temporary folder
// holding the lists as `config`, the skin as `skin.skn`, its own `registry` named by
// KIWARO_REGISTRY, and the six grade packs, each registered. The child module is pointed at it,
// and main removes the whole folder when done.
fs::path MakeAppFolder(const fs::path& packs) {
    std::string pattern = (fs::temp_directory_path() / "kiwaro-dictation-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside the string's own buffer, so `pattern` holds the
    // created folder's name afterwards; a failure throws, and main does not catch it.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path app = pattern;
    fs::copy(KIWARO_LISTS, app / "config");
    fs::copy_file(KIWARO_SKIN_FILE, app / "skin.skn");
    ::setenv("KIWARO_REGISTRY", (app / "registry").c_str(), 1);
    for (int n = 1; n <= 6; ++n) {
        const std::string name = "QMT0" + std::to_string(n) + ".so";
        // A pack writes its movie beside its own file: a copy, not a link.
        std::error_code linked;
        // The error-code overload keeps a failed link from throwing, for example when the packs
        // lie on another file system; the file is then copied instead.
        fs::create_hard_link(packs / name, app / name, linked);
        if (linked) fs::copy_file(packs / name, app / name);
        com::RegisterServerFile(app / name, false);
    }
    // From here the folder that packs and the dictation read from is `app`; Coverage relies on
    // this when it looks for temp.swf there.
    child::OverrideApplicationFolder(app);
    return app;
}

// Takes the vector by value so sorting leaves the caller's data alone; the index is p * (n - 1)
// rounded down, so for 5 values p = 0.9 gives 3.6, index 3, the fourth smallest; p = 0 is the
// minimum, p = 1 the maximum, and an empty vector gives 0.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// The largest absolute sample, or 0 for an empty mix.
float Peak(const std::vector<float>& mix) {
    float peak = 0;
    for (float v : mix) peak = std::max(peak, std::abs(v));
    return peak;
}

// Asks each list entry's pack for its movie, which the pack leaves as temp.swf in the app folder,
// then takes the movie's voice and plays it through a null output advanced by hand. An entry
// counts as spoken only if its mix peaks above 0.05; every other outcome, exceptions included,
// lands in the silent list.
void Coverage(const fs::path& app) {
    auto output = std::make_unique<audio::NullOutput>();
    // The raw handle lets the loop drive the output after ownership of it has moved into
    // InstallOutput.
    audio::NullOutput* null = output.get();
    audio::InstallOutput(std::move(output));
    int entries = 0, spoken = 0;
    std::vector<double> seconds, leadIn;
    QStringList silent;
    QElapsedTimer timer;
    timer.start();
    for (const Grade& grade : GradeTable::All()) {
        ReadLessonList(grade, [&](const QString& character, const QString& id) {
            ++entries;
            try {
                com::Object pack = com::CreateObject(QString::fromLatin1(grade.progId));
                com::CallByName(pack, QString::fromLatin1(grade.method), {com::TextArgument(id)});
                // If the pack wrote no file, the stream fails and `bytes` is empty.
                std::ifstream in(app / "temp.swf", std::ios::binary);
                const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
                // Removed at once so a later entry whose call writes nothing cannot read this
                // entry's movie.
                fs::remove(app / "temp.swf");
                dictation::MovieVoice voice;
                voice.Take({reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()});
                if (voice.Has()) {
                    voice.Play();
                    std::vector<float> mix;
                    // Mixes the voice's length plus 0.05 s of frames: a 1.2 s voice is advanced by
                    // 1.25 s worth of frames.
                    null->Advance(static_cast<std::size_t>((voice.Seconds() + 0.05) * audio::kMixerRate), &mix);
                    voice.Stop();
                    if (Peak(mix) > 0.05f) {
                        ++spoken;
                        seconds.push_back(voice.Seconds());
                        const auto first = std::find_if(mix.begin(), mix.end(), [](float v) { return v != 0.0f; });
                        // The first sounding sample's index in the interleaved mix, divided by the
                        // channel count, is its frame, and divided by the rate it is seconds; with
                        // two channels and a rate of 48000, index 4800 is frame 2400, 50 ms.
                        leadIn.push_back(1000.0 * double(first - mix.begin()) / audio::kMixerChannels / audio::kMixerRate);
                        // Returning here is what keeps a spoken entry out of the silent list;
                        // every path that falls through is recorded below.
                        return;
                    }
                }
            } catch (const std::exception&) {
            }
            silent << QStringLiteral("%1 %2 %3").arg(grade.number).arg(id, character);
        });
    }
    std::printf("voices: %d of %d list entries can be spoken (%.1f s to ask, read and play them all)\n", spoken, entries,
                timer.elapsed() / 1000.0);
    std::printf("voices: length median %.2f s, shortest %.2f s, longest %.2f s\n", Percentile(seconds, 0.5),
                Percentile(seconds, 0), Percentile(seconds, 1));
    std::printf("voices: silence at the start of the recording (the encoder's delay): median %.1f ms, max %.1f ms\n",
                Percentile(leadIn, 0.5), Percentile(leadIn, 1));
    for (const QString& s : silent) std::printf("voices: silent: %s\n", qPrintable(s));
    audio::InstallOutput(nullptr);
}

void Pump(std::chrono::milliseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Opens the dictation window and, over 30 runs, times from SayAgain to the first nonzero sample
// the mixer hands its observer. A run with no sound within a second is dropped, so the printed run
// count can be under 30.
void SayAgainDelay(const char* output) {
    auto& w = dynamic_cast<dictation::DictationWindow&>(shell::ShowWindow(QStringLiteral("Dictation")));
    if (w.Round().empty()) {
        std::printf("%-7s 再听一遍: no round\n", output);
        return;
    }
    // The observer writes it and the loop reads it; being atomic keeps those accesses well defined
    // if they run on different threads.
    std::atomic<std::int64_t> heard{0};
    audio::SetMixObserver([&](const float* mix, std::size_t frames) {
        // Only the first sounding block of a run counts; the loop resets `heard` to 0 before each
        // press.
        if (heard.load() != 0) return;
        // Checks 2 * frames values, one per channel of each interleaved stereo frame.
        for (std::size_t i = 0; i < 2 * frames; ++i) {
            if (mix[i] != 0.0f) {
                // The time is kept as the steady clock's raw tick count, since that fits the
                // atomic integer; it is turned back into a time point after the wait.
                heard = Clock::now().time_since_epoch().count();
                return;
            }
        }
    });
    std::vector<double> delays;
    for (int run = 0; run < 30; ++run) {
        // The pause before each press grows by 3 ms per run and repeats every 7 runs: run 9 waits
        // 206 ms.
        Pump(std::chrono::milliseconds(200 + run % 7 * 3));
        heard = 0;
        const auto start = Clock::now();
        w.SayAgain();
        while (heard.load() == 0 && Clock::now() - start < std::chrono::seconds(1)) Pump(std::chrono::milliseconds(0));
        if (heard.load() == 0) continue;
        const auto at = Clock::time_point(Clock::duration(heard.load()));
        delays.push_back(std::chrono::duration<double, std::milli>(at - start).count());
    }
    // The observer is removed before `heard`, which it captures by reference, goes out of scope.
    audio::SetMixObserver(nullptr);
    shell::UnloadWindow(QStringLiteral("Dictation"));
    std::printf("%-7s 再听一遍 to the first sounding sample: median %.1f ms, p90 %.1f ms, max %.1f ms (%zu runs)\n", output,
                Percentile(delays, 0.5), Percentile(delays, 0.9), Percentile(delays, 1), delays.size());
}

// Picks the listed character with the most strokes in the median table (ties keep the first met)
// and times, per stroke, submitting its own median as the written stroke plus drawing the
// 200-pixel marks, over 20 runs.
void CheckCost() {
    // The character with the most strokes in the table, checked stroke by stroke along its medians.
    const strokes::Medians* most = nullptr;
    char32_t which = 0;
    for (const Grade& grade : GradeTable::All()) {
        ReadLessonList(grade, [&](const QString& character, const QString&) {
            // The character's first code point; an empty string gives 0.
            const char32_t c = character.toUcs4().value(0);
            const strokes::Medians* m = strokes::ProgramMedians().Find(c);
            if (m && (!most || m->size() > most->size())) {
                most = m;
                which = c;
            }
        });
    }
    // With no listed character in the table nothing is measured or printed.
    if (!most) return;
    std::vector<double> us;
    for (int run = 0; run < 20; ++run) {
        // A fresh quiz each run, so every run judges the strokes from the first.
        strokes::StrokeQuiz quiz(*most);
        for (const strokes::Polyline& stroke : *most) {
            const auto start = Clock::now();
            quiz.Submit(stroke);
            const QImage marks = lesson::StrokeMarks(quiz, 200, true);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            (void)marks;
        }
    }
    std::printf("check:  a pen-up on %s (%zu strokes), judging and drawing the marks: median %.0f µs, p90 %.0f µs, max %.0f µs\n",
                qPrintable(QString::fromUcs4(&which, 1)), most->size(), Percentile(us, 0.5), Percentile(us, 0.9),
                Percentile(us, 1));
}

// Fills an empty record with a year of attempts, then times reading it and choosing a round from
// it three times, and times opening the dictation window five times with that record.
void RoundChoice(const fs::path& app) {
    // A year of practice: 10 characters a day, each written in a lesson and then from memory, one
    // of them failed.
    std::vector<QString> characters;
    ReadLessonList(*GradeTable::ByNumber(1), [&](const QString& c, const QString&) { characters.push_back(c); });
    ReadLessonList(*GradeTable::ByNumber(2), [&](const QString& c, const QString&) { characters.push_back(c); });
    // Milliseconds in a day.
    const std::int64_t day = 86'400'000;
    const std::int64_t start = QDateTime::currentMSecsSinceEpoch() - 365 * day;
    int added = 0;
    {
        record::Record r(app / "config" / "record.sqlite");
        for (int d = 0; d < 365; ++d) {
            for (int k = 0; k < 10; ++k) {
                // Walks the grade 1 and 2 characters in order, wrapping round: day 3, k = 4 takes
                // index 34.
                const QString& c = characters[(d * 10 + k) % characters.size()];
                // Lessons start a minute apart; each dictation attempt begins 30 s after its
                // lesson and, like it, lasts 8 s.
                const std::int64_t t = start + d * day + k * 60'000;
                r.Add({c, 1, QStringLiteral("101"), record::Place::Lesson, t, t + 8000, 3, {0, 0, 0}, 0, record::Ending::Finished});
                r.Add({c, 1, QStringLiteral("101"), record::Place::Dictation, t + 30'000, t + 38'000, 3, {k % 3 == 0, 0, 0}, 0,
                       k == 7 ? record::Ending::Answered : record::Ending::Finished});
                added += 2;
            }
        }
    }
    // Each run reopens the record, so the first figure includes opening the database.
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        record::Record r(app / "config" / "record.sqlite");
        const qint64 opened = timer.nsecsElapsed();
        const std::vector<record::Attempt> all = r.Attempts();
        const qint64 read = timer.nsecsElapsed();
        std::vector<review::Entry> lists;
        for (const Grade& grade : GradeTable::All()) {
            ReadLessonList(grade, [&](const QString& c, const QString& id) { lists.push_back({c.toUcs4().value(0), grade.number, id.toStdString()}); });
        }
        const qint64 listed = timer.nsecsElapsed();
        // Choosing is timed apart from reading the record and the lists, each printed as its own
        // figure.
        const auto round = review::ChooseRound(lists, review::TriesByCharacter(all), review::LocalNow());
        std::printf("round:  record opened in %.0f ms, its %zu attempts read in %.0f ms, the lists in %.0f ms, "
                    "%zu characters chosen in %.0f ms\n",
                    opened / 1e6, all.size(), (read - opened) / 1e6, (listed - read) / 1e6, round.size(),
                    (timer.nsecsElapsed() - listed) / 1e6);
    }
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        shell::ShowWindow(QStringLiteral("Dictation"));
        ms.push_back(timer.nsecsElapsed() / 1e6);
        shell::UnloadWindow(QStringLiteral("Dictation"));
        QCoreApplication::processEvents();
    }
    // 365 days of 10 characters write at most 3650 attempts of each kind, so no more distinct
    // characters than that can appear.
    std::printf("round:  opening the window with %d attempts of %zu characters in the record: median %.0f ms, max %.0f ms (5 runs)\n",
                added, std::min<std::size_t>(characters.size(), 3650), Percentile(ms, 0.5), Percentile(ms, 1));
}

}  // namespace

// Runs the figures in order: voice coverage, stroke-check cost, the 再听一遍 delay on a device output
// when one opens and then on the clock output, and finally round choice on a fresh record.
int main(int argc, char** argv) {
    QApplication qt(argc, argv);
    const fs::path packs = argc > 1 ? fs::path(argv[1]) : fs::path(KIWARO_PACKS);
    const fs::path app = MakeAppFolder(packs);
    InstallDialogs(std::make_unique<ScriptedDialogs>());
    shell::SetOnLastWindowUnloaded([] {});
    // A plain window registered as "Word", for code that shows a window of that name.
    shell::RegisterWindow(QStringLiteral("Word"), [] { return std::make_unique<shell::Window>(QString(), QImage()); });
    dictation::RegisterDictationWindow();

    Coverage(app);
    CheckCost();
    {
        record::Record r(app / "config" / "record.sqlite");
        const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
        // One finished lesson attempt, 9 s to 1 s ago; SayAgainDelay prints "no round" whenever
        // the window's round comes out empty.
        r.Add({QStringLiteral("十"), 1, QStringLiteral("104"), record::Place::Lesson, now - 9000, now - 1000, 2, {0, 0}, 0,
               record::Ending::Finished});
    }
    if (auto device = audio::MakeDeviceOutput()) {
        audio::InstallOutput(std::move(device));
        SayAgainDelay("device");
    } else {
        std::printf("device  no sound device opens here\n");
    }
    audio::InstallOutput(audio::MakeClockOutput());
    SayAgainDelay("clock");
    audio::InstallOutput(std::make_unique<audio::NullOutput>());
    // Removing the record lets RoundChoice's year of attempts be all that it holds.
    fs::remove(app / "config" / "record.sqlite");
    RoundChoice(app);
    audio::InstallOutput(nullptr);
    fs::remove_all(app);
    return 0;
}
