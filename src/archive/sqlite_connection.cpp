/*
 * Wraps an SQLite connection, a prepared statement and a write transaction so that each is
 * released by its destructor. Constructors report nothing themselves: a failed prepare shows at
 * step(), a failed BEGIN at begun(). Parameters are numbered from 1 and columns from 0, as in
 * SQLite.
 */
#include "archive/sqlite_connection.h"

#include <sqlite3.h>

namespace kvelt {

SqliteConnection::~SqliteConnection() { close(); }

// On failure db_ usually still holds a handle, from which lastError() and lastSystemError() read
// the cause; the caller then closes it.
int SqliteConnection::open(const std::string& path, int busyTimeoutMs, bool createWhenMissing) {
    close();
    int flags = SQLITE_OPEN_READWRITE | (createWhenMissing ? SQLITE_OPEN_CREATE : 0);
    int status = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (status == SQLITE_OK) status = sqlite3_busy_timeout(db_, busyTimeoutMs);
    return status;
}

void SqliteConnection::close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

int SqliteConnection::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

std::string SqliteConnection::lastError() const {
    return db_ != nullptr ? sqlite3_errmsg(db_) : "the database could not be opened";
}

int SqliteConnection::lastSystemError() const { return db_ != nullptr ? sqlite3_system_errno(db_) : 0; }

int64_t SqliteConnection::changes() const { return sqlite3_changes(db_); }

int64_t SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql) {
    prepareStatus_ = sqlite3_prepare_v2(connection.handle(), sql, -1, &statement_, nullptr);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::bind(int index, int64_t value) { sqlite3_bind_int64(statement_, index, value); }

void SqliteStatement::bind(int index, double value) { sqlite3_bind_double(statement_, index, value); }

void SqliteStatement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go before step().
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const std::optional<double>& value) {
    if (value) bind(index, *value);
    else bindNull(index);
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(statement_, index); }

int SqliteStatement::step() {
    // SQL with no statement in it prepares without error yet gives no statement, hence the misuse
    // code.
    if (statement_ == nullptr) return prepareStatus_ != SQLITE_OK ? prepareStatus_ : SQLITE_MISUSE;
    return sqlite3_step(statement_);
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the bindings, so they are cleared here and each parameter must be bound
    // again before the next step().
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<double> SqliteStatement::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

SqliteWriteTransaction::SqliteWriteTransaction(SqliteConnection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock now, waiting about as long as the busy timeout allows, so
    // that what is read inside the transaction cannot be overtaken by another writer.
    beginStatus_ = connection_.exec("BEGIN IMMEDIATE");
    open_ = beginStatus_ == SQLITE_OK;
}

SqliteWriteTransaction::~SqliteWriteTransaction() {
    if (open_) connection_.exec("ROLLBACK");
}

int SqliteWriteTransaction::commit() {
    int status = connection_.exec("COMMIT");
    // After a failed COMMIT open_ stays true and the destructor rolls back.
    if (status == SQLITE_OK) open_ = false;
    return status;
}

}  // namespace kvelt
