// What the window's archive items look up, without Qt: a meter's history and the register's
// gaps, why nothing is shown when so, and that looking never makes the archive.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cp1251.h"
#include "files/file_test_support.h"
#include "support/archived_days.h"
#include "ui/archive_lookup.h"
#include "ui/headless_controls.h"

namespace kvelt {
namespace {

using test::archiveDays;
using test::utcProfileDay;

// Three meters with known histories over 7 to 9 March 2026: 1001 has all three days, 1002 has a
// blank half hour on the 8th, and 1003 lacks the 8th. The expected rows and counts below follow
// from this, so a day added here changes them. Members are built in the order declared, and both
// paths need the folder before them.
class ArchiveLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReadingsArchive archive;
        ASSERT_TRUE(archive.open(path));
        archiveDays(archive, 1001, {utcProfileDay(20260307), utcProfileDay(20260308), utcProfileDay(20260309)});
        // The 17 makes one half hour of the 8th blank; the gaps test sees that day as 48 intervals
        // with 1 blank.
        archiveDays(archive, 1002, {utcProfileDay(20260307), utcProfileDay(20260308, {17}), utcProfileDay(20260309)});
        archiveDays(archive, 1003, {utcProfileDay(20260307), utcProfileDay(20260309)});
    }

    test::TempFolder folder;
    // In UTC a calendar day runs from midnight to midnight of the UTC seconds the expectations
    // use, whatever the zone of the machine.
    test::ScopedTimeZone utc{"UTC0"};
    SettableClock clock{test::utcSeconds(2026, 3, 10, 12)};
    std::string path = folder / "kvelt-archive.sqlite";
    // Its folder is not made either, so a lookup that created folders on the way would be noticed.
    std::string absent = folder / "elsewhere/kvelt-archive.sqlite";
};

TEST_F(ArchiveLookupTest, OffersTheLastThirtyDaysOfHistoryAndGapsFromFortyFiveDaysBack) {
    // Today counts as one of the thirty days: 10 March less 29 days is 9 February.
    EXPECT_EQ(defaultHistoryRange(clock).fromDay, 20260209);
    EXPECT_EQ(defaultHistoryRange(clock).toDay, 20260310);
    // 45 days before 10 March: 10 days back to 28 February, 28 to 31 January, 7 more to the 24th.
    EXPECT_EQ(defaultGapsSince(clock), 20260124);
}

TEST_F(ArchiveLookupTest, HistoryOfTheRangeOrWhyThereIsNone) {
    HistoryLookup found = lookUpHistory(path, 1001, {20260308, 20260309});
    ASSERT_EQ(found.status, LookupStatus::Found);
    // Both ends of the range are included: two days of 48 half hours. An interval is known by its
    // end, so the first ends at 00:30 on the 8th and the last at midnight, already the 10th.
    ASSERT_EQ(found.intervals.size(), 96u);
    EXPECT_EQ(found.intervals.front().endUtc, test::utcSeconds(2026, 3, 8, 0, 30));
    EXPECT_EQ(found.intervals.back().endUtc, test::utcSeconds(2026, 3, 10));

    struct Case {
        const char* what;
        std::string archive;
        std::optional<int32_t> serial;
        DayRange range;
        LookupStatus status;
    };
    // The last case gives a folder in place of the database: something exists at the path, so the
    // answer is NotRead and not NoArchive.
    const Case cases[] = {
        {"no meter selected", path, std::nullopt, {20260301, 20260310}, LookupStatus::NoMeterSelected},
        {"first day after the last", path, 1001, {20260309, 20260308}, LookupStatus::BadRange},
        {"no archive", absent, 1001, {20260301, 20260310}, LookupStatus::NoArchive},
        {"no archive in an existing folder", folder / "none.sqlite", 1001, {20260301, 20260310}, LookupStatus::NoArchive},
        {"days never archived", path, 1001, {20260101, 20260131}, LookupStatus::NothingFound},
        {"a meter never archived", path, 4242, {20260301, 20260310}, LookupStatus::NothingFound},
        {"no database", folder.path(), 1001, {20260301, 20260310}, LookupStatus::NotRead},
    };
    for (const Case& c : cases) {
        HistoryLookup lookup = lookUpHistory(c.archive, c.serial, c.range);
        EXPECT_EQ(lookup.status, c.status) << c.what;
        EXPECT_TRUE(lookup.intervals.empty()) << c.what;
        EXPECT_FALSE(lookupMessage(lookup.status, c.archive, lookup.detail).empty()) << c.what;
    }
    // SQLite's plain open creates a missing file, so a lookup has to avoid that for an archive
    // that is not there.
    EXPECT_FALSE(std::filesystem::exists(folder / "none.sqlite")) << "looking makes no archive";
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

TEST_F(ArchiveLookupTest, GapsAreTheBlankHalfHourAndTheMissingDayUpToYesterday) {
    GapsLookup lookup = lookUpGaps(path, {1001, 1002, 1003}, 20260307, clock);
    ASSERT_EQ(lookup.status, LookupStatus::Found);
    EXPECT_EQ(lookup.range.toDay, 20260309) << "today is not over";
    // 1001 is complete and gives no row, which leaves one row each for 1002 and 1003.
    std::vector<GapRow> rows = gapRows(lookup.meters);
    ASSERT_EQ(rows.size(), 2u);
    auto texts = [](const GapRow& row) {
        return std::vector<std::string>{row.serial, row.date, cp1251ToUtf8(row.state), row.intervals, row.blank,
                                        row.missing};
    };
    // The blank half hour still counts among the 48 intervals; a day that was not read has dashes
    // in place of counts.
    EXPECT_EQ(texts(rows[0]), (std::vector<std::string>{"1002", "2026.03.08", "неполный", "48", "1", "0"}));
    EXPECT_EQ(texts(rows[1]), (std::vector<std::string>{"1003", "2026.03.08", "не прочитан", "-", "-", "-"}));
    EXPECT_EQ(cp1251ToUtf8(gapsSummary(lookup)), "С 2026.03.07 по 2026.03.09: с пропусками приборов 2 из 3");

    EXPECT_EQ(lookUpGaps(path, {}, 20260307, clock).status, LookupStatus::NoMeters);
    // The range ends yesterday, the 9th, so a start on the 10th lies after its end.
    EXPECT_EQ(lookUpGaps(path, {1001}, 20260310, clock).status, LookupStatus::BadRange);
    EXPECT_EQ(lookUpGaps(absent, {1001}, 20260307, clock).status, LookupStatus::NoArchive);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

TEST(SelectedMeter, IsTheSelectedLineOfTheMeterList) {
    HeadlessControls controls;
    controls.addLine(MeterList, "1001");
    controls.addLine(MeterList, "1002");
    EXPECT_EQ(selectedMeterSerial(controls), std::nullopt);
    controls.selectLine(MeterList, 1);
    EXPECT_EQ(selectedMeterSerial(controls), 1002);
}

}  // namespace
}  // namespace kvelt
