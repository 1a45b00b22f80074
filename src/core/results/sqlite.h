#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

struct sqlite3;
struct sqlite3_stmt;

// Thin owners of SQLite's handles for the results database. Every value goes in through a bound
// parameter; no statement is ever made from data. Failures throw IoError naming the file.
namespace lunavel::sqlite {

class Statement;

// SQLite found the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB); the message is Fail's.
class DamagedError : public IoError {
public:
    using IoError::IoError;
};

class Database {
public:
    enum class Mode { ReadOnly, ReadWrite };
    // Opens (ReadWrite: creates) the file; waits up to `busyMs` for another writer. Throws IoError.
    Database(const std::filesystem::path& file, Mode mode, int busyMs = 10000);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs statements without parameters (fixed texts of the program). Throws IoError.
    void Exec(const char* sql);
    Statement Prepare(const char* sql);
    // The value of a fixed integer pragma ("user_version").
    std::int64_t PragmaInt(const char* name);
    std::int64_t LastInsertId() const;
    // IoError for the last failure, with `what` said first: DamagedError for a damaged file, the
    // program's words for a full disk or a failed system call (naming the file), SQLite's otherwise.
    [[noreturn]] void Fail(const char* what) const;

    sqlite3* get() const { return db_; }
    const std::filesystem::path& file() const { return file_; }

private:
    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

class Statement {
public:
    Statement(Database& db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    // Parameters are 1-based, as SQLite numbers them; each returns *this.
    Statement& Bind(int i, std::int64_t value);
    Statement& Bind(int i, int value) { return Bind(i, static_cast<std::int64_t>(value)); }
    Statement& Bind(int i, double value);
    Statement& Bind(int i, std::string_view text);
    Statement& BindNull(int i);
    Statement& BindBlob(int i, std::string_view bytes);

    // True while a row is there; false when done. Throws IoError.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    // Ready to run again, bindings cleared.
    void Reset();

    std::int64_t Int64(int column) const;
    int Int(int column) const { return static_cast<int>(Int64(column)); }
    double Double(int column) const;
    std::string Text(int column) const;
    // The bytes of a text or blob column, valid until the next Step or Reset.
    std::string_view Bytes(int column) const;
    bool IsNull(int column) const;

private:
    Database* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction (BEGIN IMMEDIATE) rolled back unless committed.
class Transaction {
public:
    enum class Kind { Read, Write };
    explicit Transaction(Database& db, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

}  // namespace lunavel::sqlite
