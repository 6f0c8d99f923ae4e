// The load profile of an exchange file made by a read on the virtual line, through the view,
// into the model and its CSV, checked against the file's own bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <sstream>

#include "files/exchange_file.h"
#include "common/little_endian.h"
#include "ui/exchange_viewer.h"
#include "files/exchange_profile.h"
#include "ui/profile_export.h"
#include "support/alternating_blanks_profile.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

// The fields of a row, an empty last one included.
std::vector<std::string> split(const std::string& row, char separator) {
    // Starting with one empty field makes the count one more than the separators: "a;;b" gives
    // three fields and an empty row gives one.
    std::vector<std::string> parts(1);
    for (char c : row) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// The line break that ends the last row adds no empty row, so rows.back() is the last row of data.
// Empty rows in the middle are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> rows;
    std::string row;
    std::istringstream in(text);
    while (std::getline(in, row)) rows.push_back(row);
    return rows;
}

// Walks the raw file and the CSV side by side. The expected values come from the bytes rather than
// from the model, so a mistake in reading the layout cannot hide by appearing on both sides. The
// whole comparison runs for stored and multiplied values, and for both separators.
TEST_F(SeasonsFileTest, CsvRowsFollowTheFileBytesAtTheirLocalTimesAcrossBothClockChanges) {
    std::vector<uint8_t> file = readAndView();
    // Stops the test before the header bytes are indexed if the read delivered no file.
    ASSERT_GT(file.size(), 100u);
    const uint8_t* bytes = file.data();
    ASSERT_EQ(bytes[ExchangeHeaderOffset::DayCount], 4);

    for (bool withRatios : {false, true}) {
        SCOPED_TRACE(withRatios ? "with KTI x KTU" : "as stored");
        // The ratios in this file multiply to 6, so a row with ratios shows six times the stored
        // float.
        double factor = withRatios ? 6.0 : 1.0;
        LoadProfile profile;
        ASSERT_EQ(readLoadProfile(ws.profile, clock, withRatios, profile), ProfileReadStatus::Read);
        for (char separator : {';', ','}) {
            std::vector<std::string> rows = lines(formatProfileCsv(profile, separator));
            // One heading, then half-hours per day: 46 for the 23-hour day, 48 for an ordinary
            // one, 50 for the 25-hour day and 48 for the last, 193 rows in all.
            ASSERT_EQ(rows.size(), 1u + 46 + 48 + 50 + 48);
            EXPECT_EQ(split(rows[0], separator).size(), 5u);

            std::size_t offset = ExchangeImage::HeaderSize;
            // Row 0 is the heading, so data starts at 1. From here row and offset must advance
            // together, one row for each 16-byte record.
            std::size_t row = 1;
            for (const SeasonsDay& day : seasonsDays()) {
                // A day block opens with its date in BCD and three zero bytes. Day 29 becomes 2 <<
                // 4 | 9, which is 0x29; the month goes in unconverted, which equals its BCD form
                // as long as it is below 10.
                const uint8_t header[7] = {0x20, 0x26, static_cast<uint8_t>(day.month),
                                           static_cast<uint8_t>(day.day / 10 << 4 | day.day % 10),
                                           0, 0, 0};
                ASSERT_EQ(0, std::memcmp(bytes + offset, header, 7)) << "day header " << day.day;
                offset += 7;
                for (int i = 0; i < day.records; ++i, ++row, offset += 16) {
                    std::vector<std::string> fields = split(rows[row], separator);
                    ASSERT_EQ(fields.size(), 5u) << rows[row];
                    // A row carries the end of its interval: record 0 is stamped 00:30 and the
                    // last one the next midnight. Adding elapsed seconds to midnight lets the
                    // local time jump at a clock change by itself.
                    EXPECT_EQ(fields[0], isoText(day.midnight + (i + 1) * 1800)) << "row " << row;
                    for (int channel = 0; channel < 4; ++channel) {
                        float stored = getFloat(bytes + offset + 4 * channel);
                        const std::string& shown = fields[static_cast<std::size_t>(channel) + 1];
                        // A stored -1 marks a missing value, which the CSV shows as an empty
                        // field. The marker is stored exactly, so comparing floats with == is
                        // sound here.
                        if (stored == -1.0f) {
                            EXPECT_EQ(shown, "") << "row " << row << " channel " << channel;
                        } else {
                            ASSERT_FALSE(shown.empty()) << "row " << row;
                            // A stored value reads back as the file's float, a product as
                            // the double.
                            if (withRatios) {
                                // Exact equality requires the CSV to print enough digits for the
                                // double to survive the round trip.
                                EXPECT_EQ(std::strtod(shown.c_str(), nullptr), factor * stored)
                                    << "row " << row << " channel " << channel;
                            } else {
                                EXPECT_EQ(std::strtof(shown.c_str(), nullptr), stored)
                                    << "row " << row << " channel " << channel;
                            }
                        }
                    }
                }
            }
            // After the last day just the two 39-byte closing records may remain, so no record was
            // skipped.
            EXPECT_EQ(offset + 39 + 39, file.size()) << "every record was a row";
        }
    }

    // The rows around both changes, and the blanks the meter left.
    LoadProfile profile;
    readLoadProfile(ws.profile, clock, false, profile);
    std::vector<std::string> rows = lines(formatProfileCsv(profile, ';'));
    EXPECT_EQ(rows[0], "time;activeImported;activeExported;reactiveImported;reactiveExported");
    EXPECT_EQ(rows[3].substr(0, 25), "2026-03-29T01:30:00+03:00");
    // At 02:00 the clock goes forward, so the fourth interval, ending two hours after midnight, is
    // stamped 03:00 with the new offset.
    EXPECT_EQ(rows[4].substr(0, 25), "2026-03-29T03:00:00+04:00");
    EXPECT_EQ(rows[46].substr(0, 25), "2026-03-30T00:00:00+04:00");
    EXPECT_EQ(rows[47], "2026-03-30T00:30:00+04:00;;;;") << "a blank slot";
    // Small values are written as plain decimals, without an exponent.
    EXPECT_TRUE(rows[48].starts_with("2026-03-30T01:00:00+04:00;0.00009986241;"))
        << "a blank field: " << rows[48];
    EXPECT_EQ(split(rows[48], ';')[2], "");
    // Index of the first row of the 25-hour day, 95: the heading plus the two days before it.
    std::size_t winter = 1 + 46 + 48;
    EXPECT_EQ(rows[winter + 4].substr(0, 25), "2026-03-31T02:30:00+04:00");
    // The sixth interval ends half an hour after the fifth but shows 02:00 after 02:30, because
    // the clock went back. The offset is what keeps the two apart.
    EXPECT_EQ(rows[winter + 5].substr(0, 25), "2026-03-31T02:00:00+03:00");
    EXPECT_EQ(rows[winter + 49].substr(0, 25), "2026-04-01T00:00:00+03:00");
    EXPECT_EQ(rows.back(), "2026-04-02T00:00:00+03:00;;;;") << "the meter's day not yet over";
}

// Files whose profile the model cannot lay out, or that have none.
// The header's fields and the closing records come back as the read stored them.
TEST_F(SeasonsFileTest, TheHeaderAndTheClosingRecordsReadBackAsStored) {
    std::vector<uint8_t> file = readAndView();
    ASSERT_GT(file.size(), 100u);
    const uint8_t* bytes = file.data();
    LoadProfile profile;
    // Ratios are switched on here, yet the closing records below must equal the raw doubles: the
    // factor applies to the intervals, not to these totals.
    ASSERT_EQ(readLoadProfile(ws.profile, clock, true, profile), ProfileReadStatus::Read);
    const ExchangeFacts& facts = profile.file;
    EXPECT_EQ(facts.contentFlags, bytes[ExchangeHeaderOffset::ContentFlags]);
    EXPECT_EQ(facts.mk, getInt32(bytes + ExchangeHeaderOffset::Mk));
    EXPECT_EQ(facts.kti, getFloat(bytes + ExchangeHeaderOffset::Kti));
    EXPECT_EQ(facts.ktu, getFloat(bytes + ExchangeHeaderOffset::Ktu));
    EXPECT_EQ(facts.dayCount, 4);
    ASSERT_TRUE(facts.headerTime.has_value());
    // The year's last two digits are one BCD byte: 0x26 gives 2 * 10 + 6, so 2026.
    EXPECT_EQ(facts.headerTime->yearSince1900 + 1900, 2000 + (bytes[1] >> 4) * 10 + (bytes[1] & 0x0F));

    ASSERT_TRUE(facts.readings.has_value());
    ASSERT_TRUE(facts.dayTotals.has_value());
    // The closing records are found from the end of the file, the readings last and the day totals
    // just before them. Each is a 7-byte stamp and four 8-byte doubles, 7 + 32 = 39 bytes, with
    // the values at 7, 15, 23 and 31.
    const uint8_t* readings = bytes + file.size() - 39;
    const uint8_t* dayTotals = readings - 39;
    for (std::size_t channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(facts.readings->values[channel], getDouble(readings + 7 + 8 * channel));
        EXPECT_EQ(facts.dayTotals->values[channel], getDouble(dayTotals + 7 + 8 * channel));
    }
    ASSERT_TRUE(facts.readings->time.has_value());
    // Byte 5 of a stamp is the minute, after century, year, month, day and hour.
    EXPECT_EQ(facts.readings->time->minute, (readings[5] >> 4) * 10 + (readings[5] & 0x0F));
}

TEST(ExchangeTimeStamp, OnlyAValidStampIsATime) {
    struct Case {
        std::array<uint8_t, 7> stamp;
        bool valid;
    };
    const Case cases[] = {
        {{0x20, 0x26, 0x12, 0x31, 0x23, 0x59, 0x58}, true},
        {{0x19, 0x26, 0x12, 0x31, 0x23, 0x59, 0x58}, false},  // another century
        {{0x20, 0x26, 0x13, 0x01, 0x00, 0x00, 0x00}, false},  // month 13
        {{0x20, 0x26, 0x01, 0x00, 0x00, 0x00, 0x00}, false},  // day 0
        {{0x20, 0x26, 0x01, 0x01, 0x24, 0x00, 0x00}, false},  // hour 24
        {{0x20, 0x2A, 0x01, 0x01, 0x00, 0x00, 0x00}, false},  // no BCD
    };
    for (const Case& c : cases) {
        std::optional<BrokenTime> time = readTimeStamp7(c.stamp.data());
        // The braces turn the bytes into ints, since a uint8_t would be printed as a character.
        EXPECT_EQ(time.has_value(), c.valid) << int{c.stamp[0]} << " " << int{c.stamp[2]};
        // Reached by the one valid case, 31 December 2026 at 23:59:58. Years count from 1900 and
        // months from 0, so they read 126 and 11.
        if (time) {
            EXPECT_EQ(time->yearSince1900, 126);
            EXPECT_EQ(time->month, 11);
            EXPECT_EQ(time->dayOfMonth, 31);
            EXPECT_EQ(time->second, 58);
        }
    }
}

TEST(LoadProfileLayout, RefusesDayBlocksThatDoNotFitAndReadsAFileWithoutProfile) {
    // This zone has no clock changes, so a whole day is 48 half-hours.
    ScopedTimeZone zone{"UTC0"};
    Clock clock;
    // Builds an image with the given day blocks laid end to end after the header. The day count is
    // passed separately from the blocks so that a case can make the two disagree.
    auto file = [](uint8_t flags, uint8_t dayCount, std::vector<std::vector<uint8_t>> days) {
        auto buffer = std::make_unique<ExchangeImage>();
        uint8_t* at = buffer->bytes;
        at[0] = 0x20;
        at[ExchangeHeaderOffset::ContentFlags] = flags;
        at[ExchangeHeaderOffset::ProfileIntervalMin] = 30;
        at[ExchangeHeaderOffset::DayCount] = dayCount;
        putFloat(at + ExchangeHeaderOffset::Kti, 1.0f);
        putFloat(at + ExchangeHeaderOffset::Ktu, 1.0f);
        std::size_t offset = ExchangeImage::HeaderSize;
        for (const std::vector<uint8_t>& day : days) {
            std::memcpy(at + offset, day.data(), day.size());
            offset += day.size();
        }
        // The length leaves room for one 39-byte closing record behind the days.
        buffer->exchangeLength = static_cast<int32_t>(offset + 39);
        return buffer;
    };
    // The day of the month is given in BCD already. The records are filled with zeros, which are
    // values of 0 and not blanks.
    auto day = [](uint8_t dayOfMonth, int records) {
        std::vector<uint8_t> block = {0x20, 0x26, 0x03, dayOfMonth, 0, 0, 0};
        block.resize(7 + 16 * static_cast<std::size_t>(records), 0);
        return block;
    };

    struct Case {
        const char* what;
        std::unique_ptr<ExchangeImage> buffer;
        ProfileReadStatus status;
        std::vector<int> records;
    };
    // A block does not say how many records it holds, so the reader has to work out each length,
    // the 20 of the short day included. The too long day has 51 half-hours, one more than even a
    // 25-hour day can hold.
    Case cases[] = {
        {"no profile", file(ExchangeImage::HasReadings, 0, {}), ProfileReadStatus::Read, {}},
        {"a short day amid whole ones", file(5, 3, {day(0x01, 48), day(0x02, 20), day(0x03, 48)}),
         ProfileReadStatus::Read, {48, 20, 48}},
        {"dates going back", file(5, 2, {day(0x02, 48), day(0x01, 48)}),
         ProfileReadStatus::Malformed, {}},
        {"more days than blocks", file(5, 3, {day(0x01, 48), day(0x02, 48)}),
         ProfileReadStatus::Malformed, {}},
        {"a last day too long", file(5, 1, {day(0x01, 51)}), ProfileReadStatus::Malformed, {}},
    };
    // Taken by reference because the unique_ptr makes a case impossible to copy.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadProfile profile;
        EXPECT_EQ(readLoadProfile(*c.buffer, clock, false, profile), c.status);
        std::vector<int> records;
        for (const ProfileDay& d : profile.days) records.push_back(static_cast<int>(d.intervals.size()));
        // For a refused file just the status is checked; what the profile then holds is left open.
        if (c.status == ProfileReadStatus::Read) {
            EXPECT_EQ(records, c.records);
        }
    }
    ExchangeImage tooShort;
    tooShort.exchangeLength = 40;
    LoadProfile profile;
    // An image too short to be an exchange file gets its own status, distinct from a malformed
    // profile.
    EXPECT_EQ(readLoadProfile(tooShort, clock, false, profile), ProfileReadStatus::NotExchange);
}

// Blanks of what a read got: intervals missing a value that had ended by the moment given,
// so that the rest of a day not yet over does not count.
TEST(BlankIntervals, CountsTheIntervalsMissingAValueThatHadEndedByTheMomentGiven) {
    LoadProfile profile = alternatingBlanksProfile(2);  // every second half-hour blank
    const int32_t midnight = profile.days[0].midnight;
    struct Case {
        const char* what;
        int32_t until;
        int32_t blanks;
    };
    // An interval counts once its end is reached: at midnight + 7200 the fourth slot has just
    // ended, so slots 2 and 4 give 2, while one second earlier slot 2 alone counts. A whole day
    // has 24 blanks among its 48 slots.
    const Case cases[] = {
        {"before the first interval ended", midnight + 1799, 0},
        {"two hours in: slots 2 and 4 blank", midnight + 4 * 1800, 2},
        {"just before the fourth slot ended", midnight + 4 * 1800 - 1, 1},
        {"the whole first day", midnight + 86400, 24},
        {"both days", midnight + 2 * 86400, 48},
    };
    for (const Case& c : cases) EXPECT_EQ(blankIntervalsUntil(profile, c.until), c.blanks) << c.what;

    // One blank channel makes the interval blank.
    profile.days[0].intervals[0].values[2].reset();
    // Slot 1 was complete and would have counted 0 at this moment; losing one of its four channels
    // makes it 1.
    EXPECT_EQ(blankIntervalsUntil(profile, midnight + 1800), 1);
}

}  // namespace
}  // namespace kvelt::test
