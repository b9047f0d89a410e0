/*
 * Wraps one SQLite connection so that each failure leaves as a thrown SqlError carrying the
 * extended code, the system's errno and SQLite's message. Connection opens the file and runs
 * scripts or single-value queries. Statement binds values by SQLite's 1-based index and reads
 * columns by 0-based index, and after Run it can be bound and run again.
 */
#include "record/database.h"

namespace kiwaro::record {
namespace {

// A second copy of the program may hold the file for a moment; longer than this is trouble.
constexpr int kBusyWaitMs = 2000;

}  // namespace

// The connection's extended code is kept only when its primary part matches the failing code,
// because it may be left over from an earlier call. For code SQLITE_BUSY (5) with a stale
// SQLITE_IOERR_WRITE (primary 10), plain 5 is thrown.
void Throw(sqlite3* db, int code) {
    SqlError error;
    error.code = db ? sqlite3_extended_errcode(db) : code;
    if ((error.code & 0xff) != (code & 0xff)) error.code = code;
    error.systemError = db ? sqlite3_system_errno(db) : 0;
    error.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw error;
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) Throw(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, std::int64_t value) {
    if (const int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) Throw(db_, rc);
    return *this;
}

Statement& Statement::Bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // Bind returns.
    if (const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT); rc != SQLITE_OK) {
        Throw(db_, rc);
    }
    return *this;
}

Statement& Statement::Bind(int index, const QByteArray& blob) {
    if (const int rc = sqlite3_bind_blob(stmt_, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT); rc != SQLITE_OK) {
        Throw(db_, rc);
    }
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Read before the reset, which forgets the system's error number.
    SqlError error{sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqlite3_errmsg(db_)};
    sqlite3_reset(stmt_);
    throw error;
}

void Statement::Run() {
    while (Step()) {
    }
    sqlite3_reset(stmt_);
}

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::Real(int column) const { return sqlite3_column_double(stmt_, column); }

QString Statement::Text(int column) const {
    // A NULL column gives a null pointer and zero bytes, and so an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::Bytes(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QByteArray(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::Blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

Connection::Connection(const std::filesystem::path& file) {
    // NOMUTEX leaves the handle unserialized, so each thread needs a connection of its own. A
    // failed open may still return a handle, which is read for its message and then closed.
    const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        SqlError error{rc, db_ ? sqlite3_system_errno(db_) : 0, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
        sqlite3_close(db_);
        db_ = nullptr;
        throw error;
    }
    // Extended codes let SqlError tell a failed write apart from other I/O errors. A locked file
    // is waited on for up to kBusyWaitMs before SQLITE_BUSY is returned.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyWaitMs);
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::Exec(const char* sql) {
    const char* rest = sql;
    while (rest && *rest) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        // tail points past the statement just prepared, so each pass takes the next statement.
        // Rows such as the answer to journal_mode are stepped past.
        if (const int rc = sqlite3_prepare_v2(db_, rest, -1, &stmt, &tail); rc != SQLITE_OK) Throw(db_, rc);
        if (!stmt) break;  // only blanks or comments were left
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            SqlError error{sqlite3_extended_errcode(db_), sqlite3_system_errno(db_), sqlite3_errmsg(db_)};
            sqlite3_finalize(stmt);
            throw error;
        }
        sqlite3_finalize(stmt);
        rest = tail;
    }
}

std::int64_t Connection::Single(const char* sql) {
    Statement statement(db_, sql);
    return statement.Step() ? statement.Int(0) : 0;
}

// sqlite3_db_readonly answers -1 for an unknown name, so only 1 counts as read-only.
bool Connection::ReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

}  // namespace kiwaro::record
