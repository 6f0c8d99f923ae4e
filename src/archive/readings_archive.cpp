/*
 * Keeps meter intervals from many exchange files in one SQLite database and answers queries by
 * meter and range of days. add() writes in one transaction: first the row in reads, which also
 * detects a file added before, then the intervals merged with those stored, then a count for each
 * day taken from the merged rows. history(), days() and firstDay() only read. open() or
 * openExisting() must have succeeded first, otherwise these calls return NotOpened.
 */
#include "archive/readings_archive.h"

#include <cerrno>
#include <cstdio>

#include <sqlite3.h>

#include "archive/archive_schema.h"

namespace kvelt {

namespace {

// On a file already in reads, DO NOTHING leaves changes() at 0, which is how add() recognises it.
// strftime gives text, which the column's INTEGER affinity stores as a number.
constexpr const char* InsertRead = R"sql(
INSERT INTO reads (serial, digest, source_file, read_time, result, clock_deviation, archived_time,
                   header_time, kti, ktu, mk, interval_min,
                   readings_time, reading0, reading1, reading2, reading3,
                   day_totals_time, day_total0, day_total1, day_total2, day_total3)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, strftime('%s', 'now'), ?7, ?8, ?9, ?10, ?11,
        ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)
ON CONFLICT (serial, digest) DO NOTHING
)sql";

// A value never gives way to a blank; the read that brought values brings its ratios.
constexpr const char* UpsertInterval = R"sql(
INSERT INTO intervals (serial, end_utc, utc_offset, day, v0, v1, v2, v3, read_id)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (serial, end_utc) DO UPDATE SET
    v0 = coalesce(excluded.v0, v0), v1 = coalesce(excluded.v1, v1),
    v2 = coalesce(excluded.v2, v2), v3 = coalesce(excluded.v3, v3),
    read_id = CASE WHEN excluded.v0 IS NULL AND excluded.v1 IS NULL AND excluded.v2 IS NULL
                        AND excluded.v3 IS NULL THEN read_id ELSE excluded.read_id END
)sql";

// Counts are taken afresh from intervals instead of added up, so overlapping reads of a day cannot
// count a slot twice. Rows go by their end: one ending exactly at midnight (?4) belongs to the day
// before, one ending at ?5 still to this day. With no rows the aggregate still gives one row, with
// stored 0.
constexpr const char* UpsertDay = R"sql(
INSERT INTO days (serial, day, interval_count, stored, complete)
SELECT ?1, ?2, ?3, count(*),
       count(CASE WHEN v0 IS NOT NULL AND v1 IS NOT NULL AND v2 IS NOT NULL AND v3 IS NOT NULL THEN 1 END)
FROM intervals WHERE serial = ?1 AND end_utc > ?4 AND end_utc <= ?5
ON CONFLICT (serial, day) DO UPDATE SET
    interval_count = excluded.interval_count, stored = excluded.stored, complete = excluded.complete
)sql";

// history() reads these columns by position. The order is by UTC end, since in the autumn clock
// change a local hour occurs twice.
constexpr const char* SelectHistory = R"sql(
SELECT i.end_utc, i.utc_offset, i.day, i.v0, i.v1, i.v2, i.v3, r.kti, r.ktu
FROM intervals i JOIN reads r ON r.id = i.read_id
WHERE i.serial = ?1 AND i.day BETWEEN ?2 AND ?3 ORDER BY i.end_utc
)sql";

constexpr const char* SelectDays = R"sql(
SELECT day, interval_count, stored, complete FROM days
WHERE serial = ?1 AND day BETWEEN ?2 AND ?3 ORDER BY day
)sql";

// 20260329 is 2026 * 10000 + 3 * 100 + 29; dates as such numbers sort in calendar order, which
// BETWEEN and min(day) rely on.
int32_t dateNumber(const ProfileDay& day) { return day.year * 10000 + day.month * 100 + day.day; }

// "2026-03-29 02:30:00", a local time as the file holds it; empty for no time.
std::string timeText(const std::optional<BrokenTime>& time) {
    if (!time) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time->yearSince1900 + 1900,
                  time->month + 1, time->dayOfMonth, time->hour, time->minute, time->second);
    return text;
}

void bindOptionalInt(SqliteStatement& statement, int index, const std::optional<int64_t>& value) {
    if (value) statement.bind(index, *value);
    else statement.bindNull(index);
}

// A closing record into five parameters from first on: its time and four values.
void bindTotals(SqliteStatement& statement, int first, const std::optional<ExchangeTotals>& totals) {
    // From first 12 this fills ?12 to ?16, from 17 it fills ?17 to ?21; the columns in InsertRead
    // must keep that order.
    if (!totals) {
        for (int i = 0; i < 5; ++i) statement.bindNull(first + i);
        return;
    }
    std::string time = timeText(totals->time);
    if (time.empty()) statement.bindNull(first);
    else statement.bind(first, std::string_view(time));
    for (int channel = 0; channel < ProfileChannelCount; ++channel)
        statement.bind(first + 1 + channel, totals->values[static_cast<std::size_t>(channel)]);
}

}  // namespace

// Each byte is mixed in before the multiplication, which wraps modulo 2^64. Digests are stored in
// reads, so another way of computing them would let archived files be added again as new.
uint64_t exchangeDigest(const uint8_t* bytes, std::size_t size) {
    uint64_t digest = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i) {
        digest ^= bytes[i];
        digest *= 1099511628211ull;
    }
    return digest;
}

// Takes SQLite's latest message, so it has to run before close() and before another call on the
// connection replaces the message.
ArchiveResult ReadingsArchive::failed(ArchiveResult::Status status) const {
    return {status, connection_.lastError()};
}

ArchiveResult ReadingsArchive::open(const std::string& path) { return openMaking(path, true); }

ArchiveResult ReadingsArchive::openExisting(const std::string& path) { return openMaking(path, false); }

ArchiveResult ReadingsArchive::openMaking(const std::string& path, bool createWhenMissing) {
    if (connection_.open(path, ArchiveBusyTimeoutMs, createWhenMissing) != SQLITE_OK) {
        // The system error is read while the handle is still open; ENOENT tells a missing file
        // from one that exists but cannot be opened.
        bool missing = !createWhenMissing && connection_.lastSystemError() == ENOENT;
        ArchiveResult result = missing ? ArchiveResult{ArchiveResult::Missing, "no archive"}
                                       : failed(ArchiveResult::NotOpened);
        connection_.close();
        return result;
    }
    // WAL lets a reader go on while another program writes. A database that cannot take
    // WAL (no shared memory, a read-only folder) is used in its own journal mode.
    connection_.exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL does not sync at each commit: a power loss can lose the latest adds but
    // leaves the database consistent.
    connection_.exec("PRAGMA synchronous = NORMAL");
    switch (migrateArchive(connection_)) {
        case MigrationStatus::Current:
        case MigrationStatus::Migrated: return {};
        case MigrationStatus::NewerSchema: {
            connection_.close();
            return {ArchiveResult::NewerSchema, "the archive was written by a newer program"};
        }
        case MigrationStatus::Failed: break;
    }
    ArchiveResult result = failed(ArchiveResult::NotOpened);
    connection_.close();
    return result;
}

// The summary's counts come from the profile alone, so they are filled in even when the write
// fails. Without a read time INT32_MAX stands in, and a blank slot counts whatever its end time.
// Each early return after the transaction has begun drops it uncommitted, so a file is archived
// whole or not at all.
ArchiveResult ReadingsArchive::add(const LoadProfile& profile, uint64_t fileDigest, const ReadFacts& facts,
                                   AddSummary& summary) {
    summary = AddSummary{};
    for (const ProfileDay& day : profile.days) summary.intervals += static_cast<int>(day.intervals.size());
    // The slots of the day read still to come are blank in the file but no gap yet.
    summary.blankIntervals = blankIntervalsUntil(profile, facts.readTime.value_or(INT32_MAX));
    if (!isOpen()) return {ArchiveResult::NotOpened, "the archive is not open"};

    SqliteWriteTransaction transaction(connection_);
    if (transaction.begun() != SQLITE_OK) return failed(ArchiveResult::NotWritten);

    SqliteStatement read(connection_, InsertRead);
    const ExchangeFacts& file = profile.file;
    read.bind(1, int64_t{profile.serialNumber});
    // SQLite integers are signed, so digests from 2^63 up are stored as negative numbers; the bits
    // stay the same and so does the comparison for equality.
    read.bind(2, static_cast<int64_t>(fileDigest));
    read.bind(3, std::string_view(facts.sourceFile));
    bindOptionalInt(read, 4, facts.readTime);
    bindOptionalInt(read, 5, facts.result);
    bindOptionalInt(read, 6, facts.clockDeviationSec);
    std::string headerTime = timeText(file.headerTime);
    if (headerTime.empty()) read.bindNull(7);
    else read.bind(7, std::string_view(headerTime));
    read.bind(8, static_cast<double>(file.kti));
    read.bind(9, static_cast<double>(file.ktu));
    read.bind(10, int64_t{file.mk});
    read.bind(11, int64_t{profile.intervalMin});
    bindTotals(read, 12, file.readings);
    bindTotals(read, 17, file.dayTotals);
    if (read.step() != SQLITE_DONE) return failed(ArchiveResult::NotWritten);
    if (connection_.changes() == 0) {
        summary.alreadyArchived = true;
        return {};
    }
    int64_t readId = connection_.lastInsertRowId();

    SqliteStatement interval(connection_, UpsertInterval);
    SqliteStatement dayRow(connection_, UpsertDay);
    int64_t intervalSec = int64_t{profile.intervalMin} * 60;
    for (const ProfileDay& day : profile.days) {
        int32_t date = dateNumber(day);
        for (const ProfileInterval& slot : day.intervals) {
            interval.bind(1, int64_t{profile.serialNumber});
            interval.bind(2, int64_t{slot.endTime});
            interval.bind(3, int64_t{slot.utcOffsetSec});
            interval.bind(4, int64_t{date});
            for (int channel = 0; channel < ProfileChannelCount; ++channel)
                interval.bind(5 + channel, slot.values[static_cast<std::size_t>(channel)]);
            interval.bind(9, readId);
            if (interval.step() != SQLITE_DONE) return failed(ArchiveResult::NotWritten);
            interval.reset();
        }
        // The day's row comes after its intervals, because UpsertDay counts them in the table.
        dayRow.bind(1, int64_t{profile.serialNumber});
        dayRow.bind(2, int64_t{date});
        // The full length of the day, not the number of slots in the file, so a day read in part
        // shows as lacking intervals.
        dayRow.bind(3, int64_t{day.zoneIntervals});
        dayRow.bind(4, int64_t{day.midnight});
        // With 30-minute intervals a 46-interval day ends 46 * 1800 = 82800 seconds after
        // midnight, 23 hours, and a 50-interval day after 90000, 25 hours.
        dayRow.bind(5, day.midnight + day.zoneIntervals * intervalSec);
        if (dayRow.step() != SQLITE_DONE) return failed(ArchiveResult::NotWritten);
        dayRow.reset();
    }
    if (transaction.commit() != SQLITE_OK) return failed(ArchiveResult::NotWritten);
    return {};
}

ArchiveResult ReadingsArchive::history(int32_t serial, int32_t fromDay, int32_t toDay,
                                       std::vector<ArchivedInterval>& out) {
    out.clear();
    return eachRowOfDays(SelectHistory, serial, fromDay, toDay, [&](const SqliteStatement& query) {
        ArchivedInterval row;
        row.endUtc = static_cast<int32_t>(query.integer(0));
        row.utcOffsetSec = static_cast<int32_t>(query.integer(1));
        row.day = static_cast<int32_t>(query.integer(2));
        for (int channel = 0; channel < ProfileChannelCount; ++channel)
            row.values[static_cast<std::size_t>(channel)] = query.optionalReal(3 + channel);
        row.kti = static_cast<float>(query.real(7));
        row.ktu = static_cast<float>(query.real(8));
        out.push_back(row);
    });
}

ArchiveResult ReadingsArchive::days(int32_t serial, int32_t fromDay, int32_t toDay, std::vector<ArchivedDay>& out) {
    out.clear();
    return eachRowOfDays(SelectDays, serial, fromDay, toDay, [&](const SqliteStatement& query) {
        out.push_back({static_cast<int32_t>(query.integer(0)), static_cast<int>(query.integer(1)),
                       static_cast<int>(query.integer(2)), static_cast<int>(query.integer(3))});
    });
}

// Errors in preparing the query come out at the first step(), so one check after the loop covers
// them too. On failure the rows taken before it stay with the caller; a range with fromDay after
// toDay gives no rows and Done.
ArchiveResult ReadingsArchive::eachRowOfDays(const char* sql, int32_t serial, int32_t fromDay, int32_t toDay,
                                             const std::function<void(const SqliteStatement&)>& take) {
    if (!isOpen()) return {ArchiveResult::NotOpened, "the archive is not open"};
    SqliteStatement query(connection_, sql);
    query.bind(1, int64_t{serial});
    query.bind(2, int64_t{fromDay});
    query.bind(3, int64_t{toDay});
    int status = SQLITE_ROW;
    while ((status = query.step()) == SQLITE_ROW) take(query);
    return status == SQLITE_DONE ? ArchiveResult{} : failed(ArchiveResult::NotRead);
}

ArchiveResult ReadingsArchive::firstDay(int32_t serial, std::optional<int32_t>& out) {
    out.reset();
    if (!isOpen()) return {ArchiveResult::NotOpened, "the archive is not open"};
    SqliteStatement query(connection_, "SELECT min(day) FROM days WHERE serial = ?1");
    query.bind(1, int64_t{serial});
    // min() over no rows still gives one row, holding NULL, so an unknown meter is Done with out
    // empty.
    if (query.step() != SQLITE_ROW) return failed(ArchiveResult::NotRead);
    if (!query.isNull(0)) out = static_cast<int32_t>(query.integer(0));
    return {};
}

}  // namespace kvelt
