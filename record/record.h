#pragma once
// The learning record: every character a child writes on a pad while the strokes are checked,
// kept in "config/record.sqlite" beside the family's other data, and what a character's attempts
// say about it (没写过, 学习中, 会写).
//
// Adding an attempt never waits for the disk: attempts are written in order on the record's own
// thread, each in a transaction of its own. A record that cannot be used (damaged, not a record,
// written by a newer program, no permission, a full disk) never stops the caller: it keeps what
// it can, and Problem tells the family what happened and what to do.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace kiwaro::record {

// Where a character was written: copying the movie in a lesson, or from memory in a dictation.
enum class Place : int { Lesson = 0, Dictation = 1 };
// How an attempt ended.
enum class Ending : int { Finished = 0, Cleared = 1, OtherSelection = 2, WindowClosed = 3 };

struct Attempt {
    QString character;
    int grade = 0;       // 1 … 6
    QString listId;      // the movie id of the list entry, as the list file has it
    Place place = Place::Lesson;
    std::int64_t started = 0;  // milliseconds since 1970 (UTC)
    std::int64_t ended = 0;
    int strokes = 0;           // the strokes the character has
    std::vector<int> misses;   // misses on each stroke, first stroke first
    int hints = 0;             // strokes whose hint was shown
    Ending ending = Ending::Finished;
};

// A day as the family lives it: the local calendar date as a Julian day number.
using Day = std::int64_t;
Day LocalDay(std::int64_t msSinceEpoch);
Day Today();

// What a character's state looks at in one attempt.
struct Written {
    Day day = 0;  // the local day the attempt ended
    Ending ending = Ending::Finished;
    int misses = 0;  // all strokes together
    int hints = 0;
};
Written WrittenOf(const Attempt& attempt);

enum class State : int { NeverWritten = 0, Learning = 1, CanWrite = 2 };
// "没写过", "学习中", "会写".
QString StateName(State state);

struct Standing {
    State state = State::NeverWritten;
    int cleanDays = 0;  // days with an attempt finished without a miss or a hint
};
// The one place that decides: no attempt is 没写过; finished without a miss or a hint on two
// different days is 会写; anything else written is 学习中.
Standing Derive(std::span<const Written> history);

struct DayCount {
    Day day = 0;
    int characters = 0;  // different characters written that day
};

struct Hard {
    QString character;
    int attempts = 0;
    int misses = 0;
    double MissesPerAttempt() const { return attempts ? double(misses) / attempts : 0; }
};

class Record {
public:
    // "record.sqlite" in the application folder's "config".
    static std::filesystem::path ProgramFile();

    // Opens the file, creating it or bringing an older one up to date. Never throws: a damaged
    // file is moved aside (renamed with the date) and a new record started; a file that cannot
    // be used at all leaves a record that keeps nothing. Either way Problem says so.
    explicit Record(const std::filesystem::path& file = ProgramFile());
    // Waits until every added attempt is written.
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Whether attempts are kept at all.
    bool Keeping() const;
    // What went wrong that nobody has been told yet, in Chinese: what happened and what a
    // parent can do. Empty when there is nothing new; each trouble is handed out once, and of
    // failed writes only the first.
    QString TakeProblem();
    // Called on the thread that made the record when a write has failed and TakeProblem has
    // something to say; the caller shows it. Set once, right after construction.
    void SetProblemHandler(std::function<void()> handler);

    // Returns at once; the attempt is written on the record's own thread.
    void Add(const Attempt& attempt);
    // Waits until every attempt added so far is written (or has failed).
    void Flush();

    // Queries see every attempt added before them.
    // The attempts of each of these characters that have any, as the state sees them.
    std::unordered_map<QString, std::vector<Written>> Histories(const QStringList& characters);
    // The standing of every character ever written (a character missing is 没写过).
    std::unordered_map<QString, Standing> Standings();
    // Different characters written on each day from `first` to `last`, days without any included.
    std::vector<DayCount> PerDay(Day first, Day last);
    // The characters with the most misses per attempt, most first; only those with a miss.
    std::vector<Hard> Hardest(int count);
    // Which of the characters were written on or after `since`.
    QStringList WrittenSince(Day since);
    // Every attempt of one character, oldest first.
    std::vector<Attempt> AttemptsOf(const QString& character);
    int AttemptCount();

private:
    class Store;
    std::unique_ptr<Store> store_;
};

}  // namespace kiwaro::record
