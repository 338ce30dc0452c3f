/*
 * Wraps one SQLite connection with statements reused by their SQL text, and with scoped write
 * transactions. prepare hands out a SqliteStatement tied to the connection's KeptStatement slot
 * for that text. The first use prepares it persistently and later uses borrow it, while a use
 * nested inside a borrow of the same text prepares a copy of its own. When a SqliteStatement goes,
 * it resets and unbinds a borrowed statement or finalizes its own. SqliteTransaction runs BEGIN
 * IMMEDIATE, COMMIT and ROLLBACK through that same path, and every SQLite failure throws
 * SqliteError with SQLite's message.
 */
#include "SqliteDatabase.h"

#include <sqlite3.h>

namespace os::daemon {

namespace {

// A null connection has no error message to read.
[[noreturn]] void fail(sqlite3* database, const std::string& what) {
    throw SqliteError(what + ": " + (database ? sqlite3_errmsg(database) : "out of memory"));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* database, KeptStatement& kept, const char* sql) : database_(database) {
    // A free kept statement is borrowed and marked in use until this object goes.
    if (kept.statement != nullptr && !kept.inUse) {
        kept_ = &kept;
        kept.inUse = true;
        statement_ = kept.statement;
        return;
    }
    // Kept for the connection's life, unless the kept one is in use: this one is then its own.
    const unsigned int lifetime = kept.statement == nullptr ? SQLITE_PREPARE_PERSISTENT : 0;
    if (sqlite3_prepare_v3(database, sql, -1, lifetime, &statement_, nullptr) != SQLITE_OK) fail(database, "prepare");
    if (kept.statement != nullptr) return;
    kept.statement = statement_;
    kept.inUse = true;
    kept_ = &kept;
}

SqliteStatement::~SqliteStatement() {
    // Borrowed statements stay with the connection until ~SqliteDatabase finalizes them.
    if (kept_ == nullptr) {
        sqlite3_finalize(statement_);
        return;
    }
    // Reset ends the statement's read of the database, as finishing it would.
    sqlite3_reset(statement_);
    // Unbound parameters of the next use then read as NULL instead of this use's values.
    sqlite3_clear_bindings(statement_);
    kept_->inUse = false;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail(database_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, const std::string& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go before step. Passing the
    // size keeps embedded nulls.
    if (sqlite3_bind_text(statement_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(database_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, const std::string& bytes) {
    // A null pointer would bind NULL; an empty value must stay an empty blob.
    static const char empty = 0;
    const void* data = bytes.empty() ? &empty : bytes.data();
    if (sqlite3_bind_blob(statement_, index, data, static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(database_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail(database_, "bind");
    return *this;
}

bool SqliteStatement::step() {
    int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return true;
    if (status == SQLITE_DONE) return false;
    // fail never returns. Any status other than a row or done, for example SQLITE_BUSY, throws.
    fail(database_, "step");
}

void SqliteStatement::run() {
    while (step()) {
    }
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string SqliteStatement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // A NULL column gives an empty string, the same as an empty text; isNull tells the two apart.
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::string SqliteStatement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

SqliteDatabase::SqliteDatabase(const std::string& path) {
    // With NOMUTEX, SQLite does not serialize this connection, so a SqliteDatabase must be used by
    // one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &database_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a connection even when it fails, and that connection must
        // still be closed.
        std::string message = database_ ? sqlite3_errmsg(database_) : "out of memory";
        sqlite3_close(database_);
        throw SqliteError("open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(database_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    // sqlite3_close fails with SQLITE_BUSY while prepared statements remain, so the kept ones are
    // finalized first.
    for (auto& [sql, kept] : kept_) sqlite3_finalize(kept.statement);
    sqlite3_close(database_);
}

void SqliteDatabase::execute(const char* sql) {
    char* message = nullptr;
    // SQLite allocates the message, and it is freed before the throw.
    if (sqlite3_exec(database_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "error";
        sqlite3_free(message);
        throw SqliteError(std::string("execute: ") + text);
    }
}

std::int64_t SqliteDatabase::lastInsertId() const { return sqlite3_last_insert_rowid(database_); }

int SqliteDatabase::changes() const { return sqlite3_changes(database_); }

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database) {
    // IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
    // first write.
    database_.prepare("BEGIN IMMEDIATE").run();
}

SqliteTransaction::~SqliteTransaction() {
    // After commit, nothing is rolled back.
    if (!open_) return;
    try {
        database_.prepare("ROLLBACK").run();
    } catch (const SqliteError&) {
        // SQLite has already rolled back a transaction whose statement failed badly.
    }
}

void SqliteTransaction::commit() {
    // If COMMIT throws, open_ stays true and the destructor attempts a rollback.
    database_.prepare("COMMIT").run();
    open_ = false;
}

}  // namespace os::daemon
