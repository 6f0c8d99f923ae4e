// A complete read-mode poll against the scripted meter: the requests on the wire and the
// records, texts and outcome it leaves.

#include <cstdio>

#include "common/cp1251.h"
#include "tests/poll/poll_fixture.h"

namespace kvelt::test {
namespace {

using ::testing::ElementsAre;

class ReadPollTest : public PollTest {
protected:
    // Checks one day block at offset: its header and records whose values are those of the
    // meter's slots in time order (or blank from firstBlank on). Gives the next offset.
    std::size_t expectDayBlock(std::size_t offset, int month, int day, int records,
                               int firstBlank = 1000, int notReceived = -1) {
        EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, month, day, 0, 0, 0}));
        int dayOfMonth = (day >> 4) * 10 + (day & 0x0F);
        offset += 7;
        for (int r = 0; r < records; ++r, offset += 16) {
            for (int j = 0; j < 4; ++j) {
                float expected = r >= firstBlank || r == notReceived ? -1.0f
                    : static_cast<float>(ScriptedMeter::slotValue(dayOfMonth, r, j) * factor(j) * 0.001);
                EXPECT_FLOAT_EQ(slotFloat(offset, j), expected) << "day " << dayOfMonth
                                                               << " record " << r << " channel " << j;
            }
        }
        return offset;
    }
};

TEST_F(ReadPollTest, CompleteReadSetsTheSlowMeterClockAndLeavesTheExchangeImage) {
    meter.clockOffsetSec = -100;  // the meter shows 14:45:50
    read();

    EXPECT_THAT(meter.requestSummary(),
                ElementsAre("sign-on 05", "1:2", "0:1", "2:1(2024-06-18)", "2:1(2024-06-19)",
                            "2:1(2024-06-20)", "1:3", "0:1", "0:3(2024-06-20,14:47:30)", "B"));
    // The frames as they go on the wire.
    EXPECT_EQ(meter.requests[0], "/?05\r");
    EXPECT_EQ(meter.requests[1], "\x01R\x02" "1:2\x03" "F4\r");
    EXPECT_EQ(meter.requests.back(), "\x01" "B\x03" "45\r");

    const Poll& poll = ws->poll;
    const ExchangeImage& profile = ws->profile;
    EXPECT_EQ(poll.result, PollResult::Success);
    EXPECT_EQ(ws->meter.serialNumber, 123456);
    EXPECT_STREQ(poll.serialText, "123456");
    EXPECT_STREQ(poll.softwareVersion, "1.2.3");
    EXPECT_EQ(poll.profileIntervalMin, 30);

    // Three day blocks; the meter's own day is complete up to 14:30.
    EXPECT_EQ(profile.dayCount, 3);
    EXPECT_EQ(poll.recordCount, 144);
    std::size_t offset = expectDayBlock(27, 0x06, 0x18, 48);
    offset = expectDayBlock(offset, 0x06, 0x19, 48);
    offset = expectDayBlock(offset, 0x06, 0x20, 48, 29);
    EXPECT_EQ(poll.lastRecordTime, localTime(2024, 6, 20, 14, 30, 0));

    // The dated totals, then the readings with the meter clock read before the profile.
    EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, 0x06, 0x20, 0, 0, 0}));
    for (int j = 0; j < 4; ++j)
        EXPECT_DOUBLE_EQ(recordDouble(offset, j), meter.dayTotals[j] * factor(j) * 0.0005);
    offset += 39;
    EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, 0x06, 0x20, 0x14, 0x45, 0x50}));
    for (int j = 0; j < 4; ++j) {
        EXPECT_DOUBLE_EQ(ws->meter.readings[j], meter.totals[j] * factor(j) * 0.0005);
        EXPECT_DOUBLE_EQ(recordDouble(offset, j), ws->meter.readings[j]);
    }
    offset += 39;
    EXPECT_EQ(profile.exchangeLength, static_cast<int32_t>(offset));
    EXPECT_EQ(profile.exchangeLength, 27 + 3 * 7 + 144 * 16 + 39 + 39);
    EXPECT_EQ(profile.contentFlags, 7);
    EXPECT_EQ(profile.exchangeReady, 1);

    EXPECT_STREQ(poll.daysLeftText, "0");
    EXPECT_EQ(poll.clockOutcome, ClockOutcome::Corrected);
    EXPECT_EQ(poll.clockDeviation, 0);
    EXPECT_EQ(poll.correctionFrom, clock.now() - 100);
    EXPECT_EQ(poll.correctionTo, clock.now());
    EXPECT_EQ(poll.meterClock.minute, 47);  // the time written
    EXPECT_EQ(logText(), std::string(" Номер счетчика - 123456\n\r"
                                     " Профиль считан полностью.Считано 3 дн.\n\r"
                                     " Проведена коррекция времени с 2024.06.20 14:45:50"
                                     " на 2024.06.20 14:47:30\n\r\n\r"_cp));

    // depth 2: a step of 100 / 10 + 1, eleven steps, back to the start, disabled.
    EXPECT_EQ(poll.progressStep, 11);
    EXPECT_EQ(window.steps, std::vector<int>(11, 11));
    EXPECT_THAT(window.positions, ElementsAre(0, 0));
    EXPECT_TRUE(window.disabled);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(ReadPollTest, ThirtyDaysDepthReadsThirtyOneDaysUpToTheMetersDate) {
    ws->poll.depth = 30;
    meter.clockOffsetSec = 2;  // within the minimum: no write
    read();

    std::vector<std::string> summary = meter.requestSummary();
    ASSERT_EQ(summary.size(), 3u + 31u + 3u);  // no clock write
    EXPECT_EQ(summary[3], "2:1(2024-05-21)");
    EXPECT_EQ(summary[33], "2:1(2024-06-20)");
    EXPECT_EQ(ws->poll.daysToRead, 31);
    EXPECT_EQ(ws->profile.dayCount, 31);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::NoCorrection);
    EXPECT_EQ(ws->poll.clockDeviation, -2);
    EXPECT_EQ(logText(), std::string(" Номер счетчика - 123456\n\r"
                                     " Профиль считан полностью.Считано 31 дн.\n\r"
                                     " Коррекция времени не проводится.\n\r "
                                     " Время компьютера\u00A0 - 2024.06.20 14:47:30"
                                     " Время счетчика\u00A0 - 2024.06.20 14:47:32\n\r"_cp));
}

TEST_F(ReadPollTest, DaysOfTheClockChangesKeepTheirIntervalsInTimeOrder) {
    // 27 October 2024: the clock goes back (50 half-hours, status "32").
    setComputerTime(2024, 10, 28, 12, 0, 0);
    meter.dayStatus["2024-10-27"] = "32";
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->profile.dayCount, 3);
    std::size_t offset = expectDayBlock(27, 0x10, 0x26, 48);
    offset = expectDayBlock(offset, 0x10, 0x27, 50);
    offset = expectDayBlock(offset, 0x10, 0x28, 48, 24);
    EXPECT_EQ(ws->poll.recordCount, 48 + 50 + 48);
    EXPECT_EQ(ws->poll.lastKind, 48);

    // 31 March 2024: the clock goes forward (46 half-hours, status "2E", 48 lines).
    meter.requests.clear();
    setComputerTime(2024, 4, 1, 12, 0, 0);
    meter.dayStatus = {{"2024-03-31", "2E"}};
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    offset = expectDayBlock(27, 0x03, 0x30, 48);
    offset = expectDayBlock(offset, 0x03, 0x31, 46);
    offset = expectDayBlock(offset, 0x04, 0x01, 48, 24);
    EXPECT_EQ(ws->poll.recordCount, 48 + 46 + 48);
    EXPECT_EQ(ws->profile.exchangeLength, static_cast<int32_t>(offset) + 78);
}

TEST_F(ReadPollTest, TheRepeatedHalfHoursOfALongLastDayLeaveItsLastRecordTime) {
    // At 23:50 of the day the clock goes back, 47 of its 50 half-hours are complete; the two
    // repeated ones come last in the reply and go back to records 3 and 4.
    setComputerTime(2024, 10, 27, 23, 50, 0);
    meter.dayStatus["2024-10-27"] = "32";
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    // The 47th record's end, 23:30 on the meter's clock; records 3 and 4 never move it back.
    EXPECT_EQ(ws->poll.lastRecordTime, localTime(2024, 10, 27, 23, 30, 0));
}

TEST_F(ReadPollTest, ALongDayCutInItsLastLineKeepsItsFiftyRecords) {
    setComputerTime(2024, 10, 28, 12, 0, 0);
    meter.dayStatus["2024-10-27"] = "32";
    // The reply of 27 October ends inside its 50th line, the second repeated half-hour.
    std::string block = meter.profileDay("2024-10-27");
    std::string cut = withTrailer(block.substr(0, block.rfind('\x02') + 5));
    cut.back() = 'x';  // no line end after the cut
    meter.scripted["2:1"] = {{withTrailer(meter.profileDay("2024-10-26"))}, {cut}};
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->profile.dayCount, 3);
    EXPECT_EQ(meter.count("2:1"), 3);
    std::size_t offset = expectDayBlock(27, 0x10, 0x26, 48);
    // Record 4 would have come with the cut line: it stays blank.
    offset = expectDayBlock(offset, 0x10, 0x27, 50, 1000, 4);
    offset = expectDayBlock(offset, 0x10, 0x28, 48, 24);
    EXPECT_EQ(ws->poll.recordCount, 48 + 50 + 48);
    EXPECT_EQ(ws->profile.exchangeLength, static_cast<int32_t>(offset) + 78);
}

TEST_F(ReadPollTest, ADayRefusedWithNakIsSkippedAndDoesNotCountAsMissing) {
    ws->poll.depth = 30;
    meter.nakAfterBytes["2024-06-05"] = 11;
    read();
    EXPECT_EQ(meter.count("2:1"), 31);  // the refused day is not asked again
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->profile.dayCount, 30);
    EXPECT_EQ(ws->poll.depth, 29);
    EXPECT_STREQ(ws->poll.daysLeftText, "0");
    std::string report(" Номер счетчика - 123456\n\r Профиль считан полностью.Считано 30 дн.\n\r"_cp);
    EXPECT_EQ(logText().substr(0, report.size()), report);
    // The blocks go from 4 June straight to 6 June.
    std::size_t day4 = 27 + 14 * (7 + 48 * 16);
    EXPECT_EQ(stamp(day4)[3], 0x04);
    EXPECT_EQ(stamp(day4 + 7 + 48 * 16)[3], 0x06);
}

TEST_F(ReadPollTest, ProfileEndingEarlyReportsTheDaysStillMissing) {
    ws->poll.depth = 30;
    meter.clockOffsetSec = 2;
    meter.silentDays.insert("2024-06-10");  // the 21st day of 31 never answers
    read();
    // Four requests for the silent day, then the readings and the clock stage.
    EXPECT_EQ(meter.count("2:1"), 24);
    EXPECT_EQ(meter.count("1:3"), 1);
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->profile.dayCount, 20);
    EXPECT_STREQ(ws->poll.daysLeftText, "11");
    // The report replaces the meter-number line; "Нeобходимо" carries a Latin e.
    std::string report = std::string(" Профиль считан не полнотью.20 дн.Н"_cp) + "e" +
                         std::string("обходимо продолжить чтение\n\r"_cp);
    EXPECT_EQ(logText().substr(0, report.size()), report);
}

}  // namespace
}  // namespace kvelt::test

namespace kvelt::test {
namespace {

struct RangeCase {
    int month, day, hour, minute;  // computer time in 2024; the meter shows the same
    int32_t depth;
    std::string first, last;       // the first and the last day asked
};

// Every calendar date from first to last, once each, counted on the calendar alone.
std::vector<std::string> calendarDays(const std::string& first, const std::string& last) {
    std::vector<std::string> days;
    int year = 0, month = 0, day = 0;
    std::sscanf(first.c_str(), "%d-%d-%d", &year, &month, &day);
    for (int32_t t = kvelt::test::utcSeconds(year, month, day, 12);; t += 86400) {
        std::time_t seconds = t;
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday);
        days.push_back(text);
        if (days.back() >= last || days.size() > 100) break;
    }
    return days;
}

TEST_F(PollTest, ProfileRangeAsksEveryCalendarDayOnceAcrossTheClockChanges) {
    // The zone of the fixture changes to summer time on 31 March 2024 and back on 27 October
    // (without its data the C library falls back to UTC, where nothing would be shown).
    ASSERT_EQ(Clock().toLocal(kvelt::test::utcSeconds(2024, 3, 31, 1, 0, 0)).hour, 3)
        << "time zone data (package tzdata) for Europe/Berlin";
    const RangeCase cases[] = {
        {6, 20, 14, 47, 0, "2024-06-20", "2024-06-20"},
        {6, 20, 0, 10, 1, "2024-06-19", "2024-06-20"},
        {6, 20, 14, 47, 30, "2024-05-21", "2024-06-20"},
        // The change to summer time, started in the first and in the last hour of the day.
        {4, 1, 0, 20, 2, "2024-03-30", "2024-04-01"},
        {4, 1, 23, 40, 2, "2024-03-30", "2024-04-01"},
        {3, 31, 0, 20, 2, "2024-03-29", "2024-03-31"},
        {3, 31, 23, 40, 2, "2024-03-29", "2024-03-31"},
        {4, 1, 0, 20, 30, "2024-03-02", "2024-04-01"},
        {4, 1, 23, 40, 30, "2024-03-02", "2024-04-01"},
        {4, 10, 0, 20, 30, "2024-03-11", "2024-04-10"},
        {4, 10, 23, 40, 30, "2024-03-11", "2024-04-10"},
        // The change to winter time.
        {10, 28, 0, 20, 2, "2024-10-26", "2024-10-28"},
        {10, 28, 23, 40, 2, "2024-10-26", "2024-10-28"},
        {10, 27, 0, 20, 2, "2024-10-25", "2024-10-27"},
        {10, 27, 23, 40, 2, "2024-10-25", "2024-10-27"},
        {10, 28, 0, 20, 30, "2024-09-28", "2024-10-28"},
        {10, 28, 23, 40, 30, "2024-09-28", "2024-10-28"},
        {11, 5, 0, 20, 30, "2024-10-06", "2024-11-05"},
        {11, 5, 23, 40, 30, "2024-10-06", "2024-11-05"},
    };
    for (const RangeCase& c : cases) {
        setComputerTime(2024, c.month, c.day, c.hour, c.minute, 0);
        meter.requests.clear();
        ws->poll.depth = c.depth;
        read();
        std::string label = std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                            std::to_string(c.hour) + ":" + std::to_string(c.minute) +
                            " depth " + std::to_string(c.depth);
        std::vector<std::string> days;
        for (const std::string& request : meter.requestSummary())
            if (request.starts_with("2:1(")) days.push_back(request.substr(4, 10));
        std::vector<std::string> expected = calendarDays(c.first, c.last);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.depth) + 1) << label;
        EXPECT_EQ(days, expected) << label;
        EXPECT_EQ(ws->poll.result, PollResult::Success) << label;
        EXPECT_EQ(ws->profile.dayCount, c.depth + 1) << label;
        EXPECT_STREQ(ws->poll.daysLeftText, "0") << label;
    }
}

}  // namespace
}  // namespace kvelt::test
