#pragma once

#include "archive/sqlite_connection.h"

namespace kvelt {

// The archive's schema version this program writes. Every earlier version has a step that
// brings it one version on; a newer one is left alone (an older program must not write it).
inline constexpr int ArchiveSchemaVersion = 1;

enum class MigrationStatus { Current, Migrated, NewerSchema, Failed };

// Brings the database to ArchiveSchemaVersion in one write transaction: an empty database
// gets every table, an older one its missing steps.
MigrationStatus migrateArchive(SqliteConnection& connection);

// The version the database says it has; 0 for a database without the archive's tables.
int archiveSchemaVersion(SqliteConnection& connection);

}  // namespace kvelt
