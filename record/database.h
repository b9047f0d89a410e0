#pragma once
// A thin layer over one SQLite connection: prepared statements only, failures as SqlError with
// SQLite's code and the system's errno.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kiwaro::record {

struct SqlError {
    int code = SQLITE_ERROR;  // extended result code
    int systemError = 0;      // errno of the failing file operation, 0 when none
    std::string message;
    int Primary() const { return code & 0xff; }
};

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, const QString& text);
    Statement& Bind(int index, const QByteArray& blob);
    // True while a row is there to read.
    bool Step();
    // Steps to the end and starts again, bindings kept.
    void Run();
    std::int64_t Int(int column) const;
    double Real(int column) const;
    QString Text(int column) const;
    QByteArray Blob(int column) const;
    // A text column's UTF-8 bytes, without decoding them.
    QByteArray Bytes(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    // Opens (creating when missing) with the record's settings: a busy wait, WAL is set later.
    explicit Connection(const std::filesystem::path& file);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    // Runs every statement of `sql` in turn, each prepared.
    void Exec(const char* sql);
    std::int64_t Single(const char* sql);
    bool ReadOnly() const;

private:
    sqlite3* db_ = nullptr;
};

[[noreturn]] void Throw(sqlite3* db, int code);

}  // namespace kiwaro::record
