/*
 * Wraps SQLite's C handles so the results code works through exceptions. Database opens the file
 * and turns every failure into DamagedError or IoError through Fail, which reads the last error of
 * the connection. Statement prepares, binds, steps and reads one statement and reports its own
 * failures through its Database's Fail, so a Database must outlive each Statement and Transaction
 * made on it. Transaction brackets work in BEGIN and COMMIT, with a rollback when it is destroyed
 * still open.
 */
#include "core/results/sqlite.h"

#include <cerrno>
#include <utility>

#include <sqlite3.h>

#include "core/error.h"
#include "core/fileio.h"

namespace lunavel::sqlite {

Database::Database(const std::filesystem::path& file, Mode mode, int busyMs) : file_(file) {
    const int flags =
        mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // NOFOLLOW: the database is a file of ours, never reached through a link someone put there.
    if (sqlite3_open_v2(file.c_str(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        // A failed open still leaves a handle to close unless SQLite could not allocate one; it is
        // closed here because a constructor that throws gets no destructor call.
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw IoError("成績データベースを開けません: " + file.string() + " (" + reason + ")");
    }
    // Extended codes reach Fail and Step, which mask them with 0xff back to the primary code, so
    // SQLITE_IOERR_WRITE (778) counts as SQLITE_IOERR (10).
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyMs);
}

Database::~Database() {
    sqlite3_close_v2(db_);
}

void Database::Fail(const char* what) const {
    const int code = sqlite3_errcode(db_) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        throw DamagedError(std::string(what) + ": " + file_.string() + " (" + sqlite3_errmsg(db_) + ")");
    // "disk I/O error" says nothing the user can act on; the system's error number does.
    const int error = code == SQLITE_FULL ? ENOSPC : code == SQLITE_IOERR ? sqlite3_system_errno(db_) : 0;
    // SQLITE_FULL becomes ENOSPC and SQLITE_IOERR the system's error number; a zero number falls
    // through to SQLite's own message.
    if (error != 0) throw IoError(std::string(what) + ": " + IoErrorMessage(error, file_), error);
    throw IoError(std::string(what) + ": " + file_.string() + " (" + sqlite3_errmsg(db_) + ")");
}

void Database::Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("成績データベースを更新できません");
}

Statement Database::Prepare(const char* sql) {
    return Statement(*this, sql);
}

std::int64_t Database::PragmaInt(const char* name) {
    Statement st(*this, (std::string("PRAGMA ") + name).c_str());
    return st.Step() ? st.Int64(0) : 0;
}

std::int64_t Database::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

Statement::Statement(Database& db, const char* sql) : db_(&db) {
    if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
        db.Fail("成績データベースを読めません");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

// The moved-from statement keeps a null handle, which sqlite3_finalize ignores.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::Bind(int i, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) db_->Fail("成績データベースに書けません");
    return *this;
}

Statement& Statement::Bind(int i, double value) {
    if (sqlite3_bind_double(stmt_, i, value) != SQLITE_OK) db_->Fail("成績データベースに書けません");
    return *this;
}

Statement& Statement::Bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    if (sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        db_->Fail("成績データベースに書けません");
    return *this;
}

Statement& Statement::BindBlob(int i, std::string_view bytes) {
    if (sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        db_->Fail("成績データベースに書けません");
    return *this;
}

Statement& Statement::BindNull(int i) {
    if (sqlite3_bind_null(stmt_, i) != SQLITE_OK) db_->Fail("成績データベースに書けません");
    return *this;
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
        db_->Fail("成績データベースは別のプログラムが使用中です");
    db_->Fail("成績データベースを読み書きできません");
}

void Statement::Run() {
    while (Step()) {
    }
    // Rows are thrown away; the reset and the cleared bindings let the same statement be bound and
    // run again.
    Reset();
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::Int64(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    // A NULL column gives an empty text; the size is read after the text so it counts the
    // converted bytes.
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::string_view Statement::Bytes(int column) const {
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes == nullptr
               ? std::string_view()
               : std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
    // BEGIN IMMEDIATE takes the write lock at once, so a competing writer is met here, after the
    // busy wait, rather than at the first write.
    db_.Exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    // sqlite3_exec is called directly, not Exec, so a failed rollback cannot throw out of a
    // destructor.
    if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.Exec("COMMIT");
    // Cleared only after COMMIT succeeds: when Exec throws, the destructor still rolls back.
    open_ = false;
}

}  // namespace lunavel::sqlite
