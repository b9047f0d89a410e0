/*
 * Keeps each written attempt in a SQLite file, answers questions about the attempts, and turns
 * failures into text for a parent. Record forwards to Store, which holds a reader connection on
 * the thread that made the record and a worker thread with a connection of its own. Add queues an
 * attempt for the worker to insert, and each query first waits until the queue is empty and no
 * insert is running. A worker failure reaches the making thread as a queued call. That call
 * replaces a damaged file and then calls the handler.
 */
#include "record/record.h"

#include <QDate>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "child/child.h"
#include "platform/text/regular_file.h"
#include "record/database.h"
#include "record/schema.h"

namespace kiwaro::record {
namespace {

namespace fs = std::filesystem;

QString Shown(const fs::path& path) { return QString::fromStdString(path.string()); }

// Corruption and a file that is not a database are the two failures answered by moving the file
// aside rather than by a message alone.
bool Damaged(const SqlError& error) {
    return error.Primary() == SQLITE_CORRUPT || error.Primary() == SQLITE_NOTADB;
}

// What happened and what a parent can do, for one failure of the file.
QString Explain(const SqlError& error, const fs::path& file, bool writing) {
    const QString lost = writing ? QStringLiteral("刚写的字没有记下来") : QStringLiteral("这次写的字记不下来");
    const int errnoValue = error.systemError;
    // A write refused half way is nearly always a full disk (or a file-size limit); SQLite does not
    // always keep the system's error number for it.
    if (error.Primary() == SQLITE_FULL || error.code == SQLITE_IOERR_WRITE || errnoValue == ENOSPC ||
        errnoValue == EFBIG || errnoValue == EDQUOT) {
        return QStringLiteral("磁盘已满（或者磁盘出了故障），学习记录 %1 写不进去，%2。请家长删除一些不用的文件，腾出空间；"
                              "已经记下的学习记录没有丢。")
            .arg(Shown(file), lost);
    }
    // This switch is reached only after the disk-full test, so an error carrying ENOSPC reads as a
    // full disk whatever its primary code. The READONLY error raised by OpenConnection, which
    // carries EACCES, falls to the permission case.
    switch (error.Primary()) {
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_AUTH:
            return QStringLiteral("没有权限读写学习记录 %1，%2。请家长让使用电脑的人可以写这个文件和它所在的 config 文件夹。")
                .arg(Shown(file), lost);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("学习记录 %1 正被另一个打开的 Kiwaro 占用，%2。请家长只开一个 Kiwaro。")
                .arg(Shown(file), lost);
        default:
            break;
    }
    const QString why = errnoValue ? QString::fromStdString(text::SystemErrorText(errnoValue))
                                   : QString::fromStdString(error.message);
    return QStringLiteral("学习记录 %1 读写出错（%2），%3。请家长检查磁盘是否正常。").arg(Shown(file), why, lost);
}

// "record.sqlite" → "record-damaged-2026-12-14.sqlite", with a number when that name is taken.
fs::path AsideName(const fs::path& file) {
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const std::string stem = file.stem().string() + "-damaged-" + date.toStdString();
    // n starts at 1 with no suffix, then gives "-2", "-3" and so on. A name is taken when
    // anything, even a dangling link, is there, or when its -wal file is. A name whose status
    // cannot be read counts as free.
    for (int n = 1;; ++n) {
        const std::string suffix = n == 1 ? std::string() : "-" + std::to_string(n);
        fs::path candidate = file.parent_path() / (stem + suffix + file.extension().string());
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)) && !fs::exists(fs::path(candidate.string() + "-wal"), error)) {
            return candidate;
        }
    }
}

QByteArray MissesBytes(const std::vector<int>& misses) {
    QByteArray bytes;
    bytes.reserve(int(misses.size()));
    // Each miss count becomes one clamped byte: {3, 300, -1} becomes the bytes 3, 255, 0, which
    // AttemptsOf reads back as unsigned.
    for (int m : misses) bytes.append(char(std::clamp(m, 0, 255)));
    return bytes;
}

void Prepare(Connection& db) {
    // Every commit reaches the disk before the next attempt: a kill or a power cut loses at
    // most the attempt being written.
    db.Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
}

void Insert(Connection& db, const Attempt& a) {
    static constexpr const char* kSql =
        "INSERT INTO attempt (character, grade, list_id, place, started, ended, day, strokes, misses, missed, "
        "hints, ending) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Statement insert(db.handle(), kSql);
    const Written w = WrittenOf(a);
    insert.Bind(1, a.character).Bind(2, a.grade).Bind(3, a.listId).Bind(4, std::int64_t(a.place));
    insert.Bind(5, a.started).Bind(6, a.ended).Bind(7, w.day).Bind(8, a.strokes).Bind(9, MissesBytes(a.misses));
    insert.Bind(10, w.misses).Bind(11, a.hints).Bind(12, std::int64_t(a.ending));
    // Run leaves the insert in SQLite's own one-statement transaction, so each attempt is
    // committed on its own.
    insert.Run();
}

}  // namespace

class Record::Store {
public:
    explicit Store(fs::path file) : file_(std::move(file)) {
        Open();
        // The worker starts only when the reader opened. Otherwise Add drops every attempt, and
        // the reason waits in the problem text.
        if (reader_) worker_ = std::thread([this] { Work(); });
    }

    ~Store() {
        // The worker writes out everything still queued before it ends, so attempts added just
        // before the record goes are still inserted.
        StopWorker();
    }

    bool Keeping() const { return reader_ != nullptr; }

    QString TakeProblem() {
        std::lock_guard lock(mutex_);
        QString taken = problem_;
        problem_.clear();
        return taken;
    }

    void SetProblemHandler(std::function<void()> handler) { handler_ = std::move(handler); }

    void Add(const Attempt& attempt) {
        if (!reader_) return;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(attempt);
        }
        wake_.notify_one();
    }

    void Flush() {
        std::unique_lock lock(mutex_);
        // writing_ keeps the wait going after the worker has popped the last attempt but before
        // its insert ends. With no worker the queue stays empty, and this returns at once.
        done_.wait(lock, [this] { return queue_.empty() && !writing_; });
    }

    // Runs a query on this thread's connection; a damaged file is moved aside on the way.
    template <typename Result, typename Body>
    Result Query(Body body) {
        // Flushed first, so the reader sees every attempt added before the query. A failure gives
        // an empty Result, also when the file was damaged and replaced along the way.
        Flush();
        if (!reader_) return Result{};
        try {
            return body(*reader_);
        } catch (const SqlError& error) {
            Trouble(error, false);
        }
        return Result{};
    }

    // Handed over from the worker: a damaged file is dealt with here, where the reader lives.
    void WorkerTrouble() {
        bool damaged;
        {
            std::lock_guard lock(mutex_);
            damaged = workerFoundDamage_;
            workerFoundDamage_ = false;
        }
        // MoveAsideAndStartAgain joins the worker, which the worker cannot do to itself, so it
        // runs here from a queued call. The handler comes after it, so the problem text already
        // names the renamed file.
        if (damaged) MoveAsideAndStartAgain();
        if (handler_) handler_();
    }

private:
    void Open() {
        std::error_code error;
        const fs::file_status status = fs::status(file_, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            // A folder, a FIFO or a device where the file belongs: opening a FIFO would hang.
            SetProblem(QStringLiteral("学习记录 %1 的位置上是一个文件夹或特殊文件，不是学习记录，这次写的字记不下来。"
                                      "请家长把它移走或改名，下次打开 Kiwaro 时会新建学习记录。")
                           .arg(Shown(file_)));
            return;
        }
        // At most two opens are tried: a damaged file is moved aside once and a fresh one is
        // opened. A second failure, or any failure that is not damage, leaves only its explanation
        // and no reader.
        for (int tries = 0; tries < 2; ++tries) {
            try {
                OpenConnection();
                return;
            } catch (const SqlError& e) {
                reader_.reset();
                if (!Damaged(e) || tries > 0) {
                    SetProblem(Explain(e, file_, false));
                    return;
                }
                // The failed connection was closed as the exception left OpenConnection, so no
                // handle holds the file while it is renamed.
                MoveAside();
            }
        }
    }

    void OpenConnection() {
        auto db = std::make_unique<Connection>(file_);
        const std::int64_t version = db->Single("PRAGMA user_version");
        // A newer file is left untouched: no reader is kept, so nothing is ever added to it.
        if (version > NewestVersion()) {
            SetProblem(QStringLiteral("学习记录 %1 是新版本的 Kiwaro 写的，这个版本读不了它，也不会改动它，这次写的字记不下来。"
                                      "请家长安装新版本的 Kiwaro。")
                           .arg(Shown(file_)));
            return;
        }
        // Thrown rather than returned, so Explain gives the permission message; READONLY is not
        // damage, so Open does not try a second time.
        if (db->ReadOnly()) throw SqlError{SQLITE_READONLY, EACCES, "read-only"};
        Prepare(*db);
        if (version < NewestVersion()) Upgrade(*db);
        // Reads the layout, so a damaged first page shows now rather than at the first write.
        db->Single("SELECT count(*) FROM attempt WHERE id = 0");
        reader_ = std::move(db);
    }

    static void Upgrade(Connection& db) {
        // IMMEDIATE takes the write lock at once, within the busy timeout, and the version is read
        // again inside the transaction. Each step moves the file one version on: with version 1
        // and newest 3, steps[1] and then steps[2] run, and user_version becomes 3.
        db.Exec("BEGIN IMMEDIATE");
        try {
            // Another copy of the program may have upgraded it while this one waited.
            const auto steps = SchemaSteps();
            for (auto version = db.Single("PRAGMA user_version"); version < NewestVersion(); ++version) {
                db.Exec(steps[std::size_t(version)]);
            }
            // The version is a constant of the program: nothing from outside goes into the text.
            db.Exec(("PRAGMA user_version = " + std::to_string(NewestVersion())).c_str());
            db.Exec("COMMIT");
        } catch (...) {
            try {
                db.Exec("ROLLBACK");
            } catch (const SqlError&) {
            }
            throw;
        }
    }

    void MoveAside() {
        const fs::path aside = AsideName(file_);
        std::error_code error;
        fs::rename(file_, aside, error);
        if (error) return;  // the next open fails again and says why
        // The journal belongs to the damaged file: a new file must never replay it.
        fs::rename(fs::path(file_.string() + "-wal"), fs::path(aside.string() + "-wal"), error);
        // The shared-memory index described the old journal, so it is removed. Failures of these
        // last two steps are ignored.
        fs::remove(fs::path(file_.string() + "-shm"), error);
        SetProblem(QStringLiteral("学习记录 %1 坏了（或者不是学习记录），已经改名为 %2 保留下来；从现在起记在新的学习记录里。"
                                  "请家长把改了名的文件备份好，需要时请懂电脑的人帮忙查看。")
                       .arg(Shown(file_), Shown(aside)));
    }

    void MoveAsideAndStartAgain() {
        // Both connections are closed before the rename: first the worker's, once it has written
        // out its queue, and then the reader's. A reopen that fails leaves no worker, and later
        // attempts are dropped.
        StopWorker();
        reader_.reset();
        MoveAside();
        Open();
        if (reader_) worker_ = std::thread([this] { Work(); });
    }

    void Trouble(const SqlError& error, bool writing) {
        if (Damaged(error)) {
            MoveAsideAndStartAgain();
            return;
        }
        SetProblem(Explain(error, file_, writing));
    }

    void SetProblem(const QString& text) {
        std::lock_guard lock(mutex_);
        // Problems add up line by line until TakeProblem, so a parent sees every one.
        problem_ = problem_.isEmpty() ? text : problem_ + QStringLiteral("\n") + text;
    }

    void StopWorker() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so the worker cannot miss it between checking its predicate and
            // waiting.
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
        stop_ = false;
    }

    void Work() {
        std::unique_ptr<Connection> db;
        try {
            // The worker's own connection, opened on its own thread. If this open fails, the
            // failure is reported and the open is tried again before each attempt.
            db = std::make_unique<Connection>(file_);
        } catch (const SqlError& error) {
            WriteFailed(error);
        }
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Woken with stop_ set, the loop still takes every queued attempt and leaves only when
            // the queue is empty.
            if (queue_.empty()) break;  // stopping once all is written
            const Attempt attempt = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            // The insert runs without the lock, so Add and Flush are not held up. A failed insert
            // drops that attempt.
            lock.unlock();
            try {
                if (!db) db = std::make_unique<Connection>(file_);
                Insert(*db, attempt);
            } catch (const SqlError& error) {
                WriteFailed(error);
            }
            lock.lock();
            writing_ = false;
            done_.notify_all();
        }
        done_.notify_all();
    }

    // On the worker: the first failed write is told to the thread that made the record.
    void WriteFailed(const SqlError& error) {
        {
            std::lock_guard lock(mutex_);
            // Damage is noted at every failure, but only the first failure sets text and queues a
            // call. For damage, the text comes from MoveAside instead.
            if (Damaged(error)) workerFoundDamage_ = true;
            if (writeFailureTold_) return;
            writeFailureTold_ = true;
        }
        if (!Damaged(error)) SetProblem(Explain(error, file_, true));
        QMetaObject::invokeMethod(&context_, [this] { WorkerTrouble(); }, Qt::QueuedConnection);
    }

    fs::path file_;
    // Used only by queries on the thread that made the record; it is null when nothing is kept.
    std::unique_ptr<Connection> reader_;
    std::function<void()> handler_;
    QObject context_;  // lives on the thread that made the record; queued calls die with it

    // Guards queue_, the four flags and problem_. wake_ tells the worker of new work or a stop,
    // and done_ tells Flush that an insert has finished.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Attempt> queue_;
    bool writing_ = false;
    bool stop_ = false;
    bool writeFailureTold_ = false;
    bool workerFoundDamage_ = false;
    QString problem_;
    std::thread worker_;
};

fs::path Record::ProgramFile() { return child::ApplicationFolder() / "config" / "record.sqlite"; }

Record::Record(const fs::path& file) : store_(std::make_unique<Store>(file)) {}
Record::~Record() = default;

bool Record::Keeping() const { return store_->Keeping(); }
QString Record::TakeProblem() { return store_->TakeProblem(); }
void Record::SetProblemHandler(std::function<void()> handler) { store_->SetProblemHandler(std::move(handler)); }
void Record::Add(const Attempt& attempt) { store_->Add(attempt); }
void Record::Flush() { store_->Flush(); }

namespace {

// Reads four columns from first on, in the order day, ending, missed, hints. Histories starts at
// 0, and Standings starts at 1 because its first column is the character.
Written ReadWritten(const Statement& row, int first) {
    return {row.Int(first), static_cast<Ending>(row.Int(first + 1)), int(row.Int(first + 2)), int(row.Int(first + 3))};
}

}  // namespace

std::unordered_map<QString, std::vector<Written>> Record::Histories(const QStringList& characters) {
    using Result = std::unordered_map<QString, std::vector<Written>>;
    return store_->Query<Result>([&](Connection& db) {
        Result result;
        // One statement serves every character and is bound again each time. A character with no
        // attempts is left out of the map, and a repeated character is skipped once it has an
        // entry.
        Statement select(db.handle(), "SELECT day, ending, missed, hints FROM attempt WHERE character = ? ORDER BY id");
        for (const QString& character : characters) {
            if (result.contains(character)) continue;
            select.Bind(1, character);
            std::vector<Written> history;
            while (select.Step()) history.push_back(ReadWritten(select, 0));
            select.Run();
            if (!history.empty()) result.emplace(character, std::move(history));
        }
        return result;
    });
}

std::unordered_map<QString, Standing> Record::Standings() {
    using Result = std::unordered_map<QString, Standing>;
    return store_->Query<Result>([](Connection& db) {
        Result result;
        // In the index's order, one character after the other: each history is complete when
        // the next character begins.
        Statement select(db.handle(), "SELECT character, day, ending, missed, hints FROM attempt ORDER BY character");
        QByteArray character;
        std::vector<Written> history;
        auto finish = [&] {
            if (!history.empty()) result.emplace(QString::fromUtf8(character), Derive(history));
            history.clear();
        };
        while (select.Step()) {
            // Raw UTF-8 bytes are compared, so no row is decoded here. A character's rows are
            // derived when the next character begins, and the last character's rows after the
            // loop: rows A, A, B give A's history when B arrives.
            const QByteArray next = select.Bytes(0);
            if (next != character) {
                finish();
                character = next;
            }
            history.push_back(ReadWritten(select, 1));
        }
        finish();
        return result;
    });
}

std::vector<DayCount> Record::PerDay(Day first, Day last) {
    using Result = std::vector<DayCount>;
    return store_->Query<Result>([&](Connection& db) {
        Result result;
        // One zero entry is made for each day, so days without rows still appear, and a row's day
        // minus first is its index. With first 10 and last 12 there are three entries, and day 11
        // fills index 1; with last before first the list is empty.
        for (Day day = first; day <= last; ++day) result.push_back({day, 0});
        Statement select(db.handle(),
                         "SELECT day, count(DISTINCT character) FROM attempt WHERE day BETWEEN ? AND ? GROUP BY day");
        select.Bind(1, first).Bind(2, last);
        while (select.Step()) result[std::size_t(select.Int(0) - first)].characters = int(select.Int(1));
        return result;
    });
}

std::vector<Hard> Record::Hardest(int count) {
    using Result = std::vector<Hard>;
    return store_->Query<Result>([&](Connection& db) {
        Result result;
        Statement select(db.handle(),
                         "SELECT character, count(*) AS n, sum(missed) AS m FROM attempt GROUP BY character "
                         "HAVING m > 0 ORDER BY CAST(m AS REAL) / n DESC, n DESC, character LIMIT ?");
        // A negative count sets no limit, as SQLite's LIMIT reads it.
        select.Bind(1, count);
        while (select.Step()) result.push_back({select.Text(0), int(select.Int(1)), int(select.Int(2))});
        return result;
    });
}

QStringList Record::WrittenSince(Day since) {
    return store_->Query<QStringList>([&](Connection& db) {
        QStringList result;
        Statement select(db.handle(), "SELECT DISTINCT character FROM attempt WHERE day >= ?");
        select.Bind(1, since);
        while (select.Step()) result << select.Text(0);
        return result;
    });
}

std::vector<Attempt> Record::AttemptsOf(const QString& character) {
    using Result = std::vector<Attempt>;
    return store_->Query<Result>([&](Connection& db) {
        Result result;
        Statement select(db.handle(),
                         "SELECT grade, list_id, place, started, ended, strokes, misses, hints, ending FROM attempt "
                         "WHERE character = ? ORDER BY id");
        select.Bind(1, character);
        while (select.Step()) {
            Attempt a;
            a.character = character;
            a.grade = int(select.Int(0));
            a.listId = select.Text(1);
            a.place = static_cast<Place>(select.Int(2));
            a.started = select.Int(3);
            a.ended = select.Int(4);
            a.strokes = int(select.Int(5));
            // Each byte is read back as unsigned, 0 to 255, as MissesBytes clamped it.
            for (char m : select.Blob(6)) a.misses.push_back(static_cast<unsigned char>(m));
            a.hints = int(select.Int(7));
            a.ending = static_cast<Ending>(select.Int(8));
            result.push_back(std::move(a));
        }
        return result;
    });
}

int Record::AttemptCount() {
    return store_->Query<int>([](Connection& db) { return int(db.Single("SELECT count(*) FROM attempt")); });
}

}  // namespace kiwaro::record
