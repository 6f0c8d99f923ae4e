/*
 * Creates the archive's tables and brings an older database up to the version this program writes.
 * migrateArchive() compares the stored version with ArchiveSchemaVersion, and only when they
 * differ takes the write lock, compares again, runs the missing steps and records the new version.
 * Steps and version mark share one transaction, so a failure part way leaves the database at its
 * old version.
 */
#include "archive/archive_schema.h"

#include <sqlite3.h>

namespace kvelt {

namespace {

// Version 1. Values are as the exchange file stores them (no ratios); NULL is a slot the
// meter left blank. Times are calendar seconds (UTC) with the local offset beside them,
// days are local dates as yyyymmdd.
constexpr const char* SchemaVersion1 = R"sql(
CREATE TABLE archive_schema (version INTEGER NOT NULL);
INSERT INTO archive_schema (version) VALUES (0);
-- One row per exchange file added: the read's own facts and the header as written.
CREATE TABLE reads (
    id INTEGER PRIMARY KEY,
    serial INTEGER NOT NULL,
    digest INTEGER NOT NULL,          -- of the file's bytes: the same file is added once
    source_file TEXT NOT NULL,
    read_time INTEGER,                -- calendar seconds of the read (of the header for an import)
    result INTEGER,                   -- the poll's result; NULL for an imported file
    clock_deviation INTEGER,          -- seconds; NULL when not known (an imported file)
    archived_time INTEGER NOT NULL,
    header_time TEXT,                 -- the meter clock the header holds, local
    kti REAL, ktu REAL, mk INTEGER,
    interval_min INTEGER NOT NULL,
    readings_time TEXT, reading0 REAL, reading1 REAL, reading2 REAL, reading3 REAL,
    day_totals_time TEXT, day_total0 REAL, day_total1 REAL, day_total2 REAL, day_total3 REAL,
    UNIQUE (serial, digest)
);
-- Every interval of every meter once; a later read fills blanks, never blanks a value.
CREATE TABLE intervals (
    serial INTEGER NOT NULL,
    end_utc INTEGER NOT NULL,
    utc_offset INTEGER NOT NULL,
    day INTEGER NOT NULL,
    v0 REAL, v1 REAL, v2 REAL, v3 REAL,
    read_id INTEGER NOT NULL REFERENCES reads (id),  -- whose KTI and KTU apply
    PRIMARY KEY (serial, end_utc)
) WITHOUT ROWID;
-- Each day read of each meter: how many intervals it has read whole (46, 48 or 50), how
-- many are stored and how many of those have all four values; kept by every add.
CREATE TABLE days (
    serial INTEGER NOT NULL,
    day INTEGER NOT NULL,
    interval_count INTEGER NOT NULL,
    stored INTEGER NOT NULL,
    complete INTEGER NOT NULL,
    PRIMARY KEY (serial, day)
) WITHOUT ROWID;
)sql";

// Step n brings version n-1 to n.
constexpr const char* Steps[ArchiveSchemaVersion] = {SchemaVersion1};

// Asked of sqlite_master, which even an empty database has; selecting from a missing
// archive_schema would fail already when prepared.
bool hasVersionTable(SqliteConnection& connection) {
    SqliteStatement query(connection,
                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'archive_schema'");
    return query.step() == SQLITE_ROW;
}

}  // namespace

int archiveSchemaVersion(SqliteConnection& connection) {
    if (!hasVersionTable(connection)) return 0;
    SqliteStatement query(connection, "SELECT version FROM archive_schema");
    return query.step() == SQLITE_ROW ? static_cast<int>(query.integer(0)) : 0;
}

MigrationStatus migrateArchive(SqliteConnection& connection) {
    // Looked at first without a write lock: a current archive costs no writer's turn.
    SqliteStatement probe(connection, "SELECT count(*) FROM sqlite_master");
    // Opening a database does not yet read the file, so a file that is no database shows up here.
    // hasVersionTable() cannot tell such an error from a missing table, and count(*) gives a row
    // whenever the query works.
    if (probe.step() != SQLITE_ROW) return MigrationStatus::Failed;
    if (archiveSchemaVersion(connection) == ArchiveSchemaVersion) return MigrationStatus::Current;

    SqliteWriteTransaction transaction(connection);
    if (transaction.begun() != SQLITE_OK) return MigrationStatus::Failed;
    // Read again under the lock: another program may have migrated meanwhile.
    int version = archiveSchemaVersion(connection);
    // Returning without commit() lets the transaction's destructor roll back, which gives the
    // write lock back with nothing changed.
    if (version > ArchiveSchemaVersion) return MigrationStatus::NewerSchema;
    if (version == ArchiveSchemaVersion) return MigrationStatus::Current;
    // Steps[n] leads from version n to n + 1: version 0 runs Steps[0], the whole script of tables,
    // and ends at 1.
    for (int step = version; step < ArchiveSchemaVersion; ++step)
        if (connection.exec(Steps[step]) != SQLITE_OK) return MigrationStatus::Failed;
    // Prepared only after the steps, because on a new database archive_schema does not exist
    // before them; the first step inserts the row with 0 that this UPDATE changes.
    SqliteStatement mark(connection, "UPDATE archive_schema SET version = ?");
    mark.bind(1, int64_t{ArchiveSchemaVersion});
    if (mark.step() != SQLITE_DONE) return MigrationStatus::Failed;
    return transaction.commit() == SQLITE_OK ? MigrationStatus::Migrated : MigrationStatus::Failed;
}

}  // namespace kvelt
