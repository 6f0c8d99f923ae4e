// The readings archive on its own: what an add keeps, what a second add of the same or a
// later file changes, the schema's version, and two programs writing at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sqlite3.h>

#include "archive/archive_gaps.h"
#include "archive/archive_schema.h"
#include "archive/readings_archive.h"
#include "files/file_test_support.h"

namespace kvelt {
namespace {

using test::TempFolder;

constexpr int32_t Serial = 4242;
constexpr int32_t Midnight = 1774731600;  // some local midnight, UTC+3

// One day of `records` half-hours from Midnight + dayIndex days; value v at slot i is
// i + 1 on every channel, except the slots listed as blank.
ProfileDay makeDay(int dayIndex, int records, std::initializer_list<int> blankSlots = {}) {
    ProfileDay day;
    day.year = 2026;
    day.month = 3;
    // dayIndex 0 is 1 March, in step with the 20260301 + dayIndex that historyOfDay asks for.
    day.day = 1 + dayIndex;
    day.midnight = Midnight + dayIndex * 86400;
    // The day's full count stays 48 whatever `records` is, so a day made with 20 records is a
    // partly stored one.
    day.zoneIntervals = 48;
    for (int i = 0; i < records; ++i) {
        ProfileInterval interval;
        // Slots are known by their end: slot 0 ends half an hour after midnight, slot 47 at the
        // next midnight.
        interval.endTime = day.midnight + (i + 1) * 1800;
        interval.utcOffsetSec = 3 * 3600;
        for (auto& value : interval.values) value = i + 1.0;
        day.intervals.push_back(interval);
    }
    // Empties one channel and leaves the others, which is enough for the interval to count as
    // blank. A slot must be below `records`, as the index is not checked.
    for (int slot : blankSlots) day.intervals[static_cast<std::size_t>(slot)].values[1].reset();
    return day;
}

LoadProfile makeProfile(std::vector<ProfileDay> days, float kti = 1.0f, float ktu = 1.0f) {
    LoadProfile profile;
    profile.serialNumber = Serial;
    profile.file.kti = kti;
    profile.file.ktu = ktu;
    profile.days = std::move(days);
    return profile;
}

ReadFacts factsOf(const std::string& file) {
    ReadFacts facts;
    facts.sourceFile = file;
    facts.readTime = Midnight + 10 * 86400;  // after every interval of the fixtures
    facts.result = 0;
    return facts;
}

int64_t countRows(const std::string& path, const char* table) {
    // Opens a connection of its own, so it counts what has been committed to the file and not what
    // another connection still holds open.
    SqliteConnection connection;
    EXPECT_EQ(connection.open(path, 1000), SQLITE_OK);
    // SQL can't bind a table name as a parameter, so it is joined into the text; the callers pass
    // literals.
    SqliteStatement query(connection, (std::string("SELECT count(*) FROM ") + table).c_str());
    EXPECT_EQ(query.step(), SQLITE_ROW);
    return query.integer(0);
}

class ReadingsArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(archive.open(path)) << "opened"; }

    AddSummary add(const LoadProfile& profile, uint64_t digest, ReadingsArchive& into) {
        AddSummary summary;
        // The digest is what tells one file from another here: the same number again stands for
        // the same file, a new number for a new one. The source name is made from it, so digest 7
        // gives "N7".
        ArchiveResult result = into.add(profile, digest, factsOf("N" + std::to_string(digest)), summary);
        EXPECT_TRUE(result) << result.detail;
        return summary;
    }
    AddSummary add(const LoadProfile& profile, uint64_t digest) { return add(profile, digest, archive); }

    std::vector<ArchivedInterval> historyOfDay(int dayIndex) {
        std::vector<ArchivedInterval> rows;
        // The date is a decimal number, year, month, day, and the first and last day asked for are
        // the same. Adding dayIndex to it works just within March.
        EXPECT_TRUE(archive.history(Serial, 20260301 + dayIndex, 20260301 + dayIndex, rows));
        return rows;
    }

    TempFolder folder;
    std::string path = folder / "kvelt-archive.sqlite";
    // Declared last and so destroyed first, before the folder that its file lies in.
    ReadingsArchive archive;
};

TEST_F(ReadingsArchiveTest, KeepsEveryIntervalAsStoredWithItsBlanksAndTheDaysCounts) {
    AddSummary summary = add(makeProfile({makeDay(0, 48, {3, 7}), makeDay(1, 20)}), 1);
    EXPECT_FALSE(summary.alreadyArchived);
    // 48 + 20 half-hours. The 28 that the second day lacks are neither counted here nor taken for
    // blanks below.
    EXPECT_EQ(summary.intervals, 68);
    EXPECT_EQ(summary.blankIntervals, 2);

    std::vector<ArchivedInterval> rows = historyOfDay(0);
    ASSERT_EQ(rows.size(), 48u);
    EXPECT_EQ(rows[0].endUtc, Midnight + 1800);
    EXPECT_EQ(rows[0].utcOffsetSec, 3 * 3600);
    // Slot 5 holds 5 + 1, by the rule of makeDay.
    EXPECT_EQ(rows[5].values[2], 6.0);
    EXPECT_FALSE(rows[3].values[1].has_value()) << "a blank stays blank, never 0";
    EXPECT_TRUE(rows[3].values[0].has_value());

    std::vector<ArchivedDay> days;
    ASSERT_TRUE(archive.days(Serial, 20260301, 20260331, days));
    ASSERT_EQ(days.size(), 2u);
    // All 48 half-hours have a row, but slots 3 and 7 each lack a channel, which leaves 46
    // complete.
    EXPECT_EQ((std::array{days[0].intervalCount, days[0].stored, days[0].complete}), (std::array{48, 48, 46}));
    // Each stored row is complete, yet 20 of 48 are there: stored against intervalCount shows
    // missing rows, complete against stored shows blanks.
    EXPECT_EQ((std::array{days[1].intervalCount, days[1].stored, days[1].complete}), (std::array{48, 20, 20}));
    EXPECT_FALSE(days[0].whole());
}

TEST_F(ReadingsArchiveTest, TheSameFileTwiceChangesNothing) {
    LoadProfile profile = makeProfile({makeDay(0, 48, {3})});
    add(profile, 7);
    // Counted after the first add, so that the comparison below shows the second add leaving no
    // row in reads either.
    int64_t reads = countRows(path, "reads");
    AddSummary again = add(profile, 7);
    EXPECT_TRUE(again.alreadyArchived);
    EXPECT_EQ(countRows(path, "reads"), reads);
    EXPECT_EQ(countRows(path, "intervals"), 48);
    EXPECT_EQ(again.blankIntervals, 1) << "the file's blanks are still counted";
}

TEST_F(ReadingsArchiveTest, ALaterReadFillsABlankButNeverBlanksAValue) {
    add(makeProfile({makeDay(0, 48, {3})}, 1.0f, 1.0f), 1);
    // The later file has slot 3 whole and slot 9 blank; its ratios are other.
    add(makeProfile({makeDay(0, 48, {9})}, 2.0f, 5.0f), 2);

    std::vector<ArchivedInterval> rows = historyOfDay(0);
    ASSERT_EQ(rows.size(), 48u);
    // Slot 3 had no value in the first file; the second brings 3 + 1 = 4.
    EXPECT_EQ(rows[3].values[1], 4.0) << "the blank is filled";
    EXPECT_EQ(rows[9].values[1], 10.0) << "the value stays";
    // Slot 3 was completed by the second file, so its ratios are now 2 * 5 = 10 and not the 1 * 1
    // of the first.
    EXPECT_EQ(rows[3].kti * rows[3].ktu, 10.0f) << "values come with the ratios of the read that gave them";

    std::vector<ArchivedDay> days;
    ASSERT_TRUE(archive.days(Serial, 20260301, 20260301, days));
    ASSERT_EQ(days.size(), 1u);
    // With slot 3 filled and slot 9 kept, no half-hour of the day is blank or missing, though
    // neither file was whole by itself.
    EXPECT_TRUE(days[0].whole());
}

TEST_F(ReadingsArchiveTest, TheSchemaHasItsVersionAndANewerOneIsLeftAlone) {
    SqliteConnection connection;
    ASSERT_EQ(connection.open(path, 1000), SQLITE_OK);
    EXPECT_EQ(archiveSchemaVersion(connection), ArchiveSchemaVersion);
    EXPECT_EQ(migrateArchive(connection), MigrationStatus::Current) << "a second open migrates nothing";

    // Written past the archive class, to make a file that looks as if a later program had already
    // migrated it.
    ASSERT_EQ(connection.exec("UPDATE archive_schema SET version = 99"), SQLITE_OK);
    ReadingsArchive newer;
    ArchiveResult opened = newer.open(path);
    EXPECT_EQ(opened.status, ArchiveResult::NewerSchema);
    // The refused open must not put its own version number back.
    EXPECT_EQ(archiveSchemaVersion(connection), 99);
}

TEST_F(ReadingsArchiveTest, FilesThatAreNoArchiveAreNotOpened) {
    // SQLite does not look into a file when it is opened, and reports one that is no database when
    // it is first read. To refuse this file, open() has to read from it.
    test::writeBytes(folder / "garbage.sqlite", std::vector<uint8_t>(4096, 0x78));
    std::filesystem::create_directory(folder / "a-folder");
    for (const std::string& bad : {folder / "garbage.sqlite", folder / "a-folder", folder / "none/archive"}) {
        ReadingsArchive other;
        EXPECT_EQ(other.open(bad).status, ArchiveResult::NotOpened) << bad;
        AddSummary summary;
        // The add fails on an archive that did not open, but the summary is taken from the profile
        // and is filled in all the same.
        EXPECT_FALSE(other.add(makeProfile({makeDay(0, 4)}), 1, factsOf("N"), summary));
        EXPECT_EQ(summary.intervals, 4) << "counted though not archived";
    }
}

// A second program adds while the first holds its write open: it waits, then succeeds.
TEST_F(ReadingsArchiveTest, ASecondWriterWaitsForTheFirstAndThenSucceeds) {
    SqliteConnection first;
    ASSERT_EQ(first.open(path, 1000), SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would not take it before the first
    // write.
    ASSERT_EQ(first.exec("BEGIN IMMEDIATE"), SQLITE_OK);
    ASSERT_EQ(first.exec("UPDATE archive_schema SET version = version"), SQLITE_OK);

    std::atomic<bool> done{false};
    // Starts as a failure, so the check at the end can't pass unless the thread has put its own
    // result here.
    ArchiveResult secondResult{ArchiveResult::NotWritten, "not run"};
    // `done` is atomic because it is read while the thread runs. secondResult needs no such care,
    // as it is read after join().
    std::thread second([&] {
        ReadingsArchive other;
        ArchiveResult opened = other.open(path);
        AddSummary summary;
        secondResult = opened ? other.add(makeProfile({makeDay(0, 48)}), 5, factsOf("N5"), summary) : opened;
        done = true;
    });
    // Gives the second writer time to reach the lock. The pause has to stay shorter than the time
    // that writer is ready to wait, or its add would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the second writer waits while the first holds the lock";
    EXPECT_EQ(countRows(path, "intervals"), 0) << "readers are not held by the writer (WAL)";
    ASSERT_EQ(first.exec("COMMIT"), SQLITE_OK);
    second.join();
    EXPECT_TRUE(secondResult) << secondResult.detail;
    EXPECT_EQ(countRows(path, "intervals"), 48);
}

}  // namespace
}  // namespace kvelt

namespace kvelt {
namespace {

// A register of three meters over 2026-03-01..03: one silent, one with a blank half-hour,
// one missing a day; and the oldest gap a fill would read from.
TEST_F(ReadingsArchiveTest, GapsNameTheSilentMeterTheBlankHalfHourAndTheMissingDay) {
    constexpr int32_t Silent = 1, Blank = 2, Missing = 3;
    // makeProfile sets the shared Serial, so the serial is replaced before the add. The digests
    // differ so that neither profile is taken for a file already archived.
    auto addFor = [&](int32_t serial, std::vector<ProfileDay> days, uint64_t digest) {
        LoadProfile profile = makeProfile(std::move(days));
        profile.serialNumber = serial;
        add(profile, digest);
    };
    addFor(Blank, {makeDay(0, 48), makeDay(1, 48, {17}), makeDay(2, 48)}, 11);
    // Leaves out day index 1, which is 20260302.
    addFor(Missing, {makeDay(0, 48), makeDay(2, 48)}, 12);

    std::vector<MeterGaps> gaps;
    // Both ends of the range count, so three days are examined for each meter, and the answers
    // come in the order of the serials given.
    ASSERT_TRUE(findGaps(archive, {Silent, Blank, Missing}, 20260301, 20260303, gaps));
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0].days.size(), 3u);
    for (const DayGap& day : gaps[0].days) EXPECT_TRUE(day.neverRead) << day.day;
    // Days without a gap are not listed: of three days just the one with the blank slot 17 is
    // left.
    ASSERT_EQ(gaps[1].days.size(), 1u);
    EXPECT_EQ((std::array{gaps[1].days[0].day, gaps[1].days[0].blank, gaps[1].days[0].missing}),
              (std::array{20260302, 1, 0}));
    ASSERT_EQ(gaps[2].days.size(), 1u);
    // The meter is known to the archive, but a day with no rows at all is still marked as never
    // read.
    EXPECT_TRUE(gaps[2].days[0].neverRead);
    EXPECT_EQ(gaps[2].days[0].day, 20260302);

    std::optional<int32_t> oldest;
    ASSERT_TRUE(oldestGapDay(archive, Missing, 20260201, 20260303, oldest));
    EXPECT_EQ(oldest, 20260302) << "the days before the first archived one are no gap to fill";
    // The call succeeds and yet finds no day. `oldest` still holds 20260302 from the call before,
    // so this also shows that it is cleared.
    ASSERT_TRUE(oldestGapDay(archive, Silent, 20260201, 20260303, oldest));
    EXPECT_FALSE(oldest) << "a meter the archive never held is read as since its last read";
    EXPECT_EQ(datePlusDays(20260301, -1), 20260228);
    // Counted by the calendar, over the end of a 28-day February; subtracting the two numbers
    // would give 74.
    EXPECT_EQ(daysBetween(20260228, 20260302), 2);
}

}  // namespace
}  // namespace kvelt
