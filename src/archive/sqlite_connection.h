#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kvelt {

// A thin owner of one SQLite connection: opened by open(), closed with the object. Calls
// return SQLite's result codes; nothing throws.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens the database at path, making it when missing unless createWhenMissing is false;
    // another connection's write lock is waited for up to busyTimeoutMs before a call gives
    // SQLITE_BUSY.
    int open(const std::string& path, int busyTimeoutMs, bool createWhenMissing = true);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs statements that return no rows the caller needs.
    int exec(const char* sql);
    // What SQLite said about the last failed call.
    std::string lastError() const;
    // The system's error number behind the last failed call (ENOENT for a missing file).
    int lastSystemError() const;
    int64_t changes() const;
    int64_t lastInsertRowId() const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement, finalized with the object. Parameters are numbered from 1,
// columns from 0.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection& connection, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int prepared() const { return prepareStatus_; }

    void bind(int index, int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<double>& value);  // empty binds NULL
    void bindNull(int index);

    // SQLITE_ROW while rows come, SQLITE_DONE at the end, else the error.
    int step();
    // Ready to run again with new parameters.
    void reset();

    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
    int prepareStatus_ = 0;
};

// BEGIN IMMEDIATE at once (so a writer waits for another's lock at the start, never half-way
// through); rolled back on destruction unless committed.
class SqliteWriteTransaction {
public:
    explicit SqliteWriteTransaction(SqliteConnection& connection);
    ~SqliteWriteTransaction();
    SqliteWriteTransaction(const SqliteWriteTransaction&) = delete;
    SqliteWriteTransaction& operator=(const SqliteWriteTransaction&) = delete;

    int begun() const { return beginStatus_; }
    int commit();

private:
    SqliteConnection& connection_;
    int beginStatus_ = 0;
    bool open_ = false;
};

}  // namespace kvelt
