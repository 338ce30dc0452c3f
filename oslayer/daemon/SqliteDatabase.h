#pragma once
// A small RAII layer over SQLite for the daemon's stores: one connection, prepared statements and
// transactions. Every failure throws SqliteError with SQLite's message.
//
// The connection keeps each statement it has prepared, by its text, for the next request that runs
// the same statement: preparing costs more than most of the statements the stores run.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace os::daemon {

class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A statement the connection keeps, and whether a SqliteStatement is using it now.
struct KeptStatement {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
};

// One use of a prepared statement: the connection's kept one, reset and cleared for the next use when
// this goes, or one of its own while the kept one is in use further up the stack.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, KeptStatement& kept, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as in SQL's "?1".
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindText(int index, const std::string& utf8);
    SqliteStatement& bindBlob(int index, const std::string& bytes);
    SqliteStatement& bindNull(int index);

    // Advances to the next row; false when there is none (the statement is then done).
    bool step();
    // Runs a statement that returns no rows.
    void run();

    // Columns of the current row, numbered from 0.
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;

private:
    sqlite3* database_;
    KeptStatement* kept_ = nullptr;  // none: the statement is this object's own
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens the database file, creating it when missing.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs one or more statements that return no rows (schema, pragmas).
    void execute(const char* sql);
    SqliteStatement prepare(const char* sql) { return SqliteStatement(database_, kept_[sql], sql); }
    std::int64_t lastInsertId() const;
    // Rows changed by the last statement.
    int changes() const;

private:
    sqlite3* database_ = nullptr;
    std::unordered_map<std::string, KeptStatement> kept_;  // by the statement's text
};

// A write transaction: committed by commit(), rolled back when left without it.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDatabase& database_;
    bool open_ = true;
};

}  // namespace os::daemon
