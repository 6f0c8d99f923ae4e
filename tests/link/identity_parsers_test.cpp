/*
 * Checks the parser that looks for a modem number in a sign-on reply, and the one that reads
 * serial number, version, clock and profile interval from a chain of bracketed fields. Most of the
 * second parser's cases share a fixture that plants marker values first, so a field left alone can
 * be told from one given a default. Its parse() loads the text into a guarded buffer and then
 * checks that the guard survived. The daylight-saving tests build that buffer themselves, with a
 * time zone that has summer time.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "link/guarded_parser_buffer.h"
#include "link/reply_parsers.h"

namespace kvelt {
namespace {

using test::GuardedParserBuffer;
using test::utcSeconds;

struct SignOnCase {
    std::string_view reply;
    bool matches;
};

TEST(CheckSignOnReply, FindsTheModemNumberAfterTheSlash) {
    using namespace std::string_view_literals;
    // The two bytes after the number must be there but are not compared: "/05XY" matches while a
    // bare "/05" does not. The sv suffix keeps the length of the case that starts with a zero
    // byte, which a plain C string would cut to nothing.
    const SignOnCase cases[] = {
        {"/05\r\n"sv, true},    {"/5\r\n"sv, false},   {"xx/05\r\n"sv, true},  {"/0"sv, false},
        {"/05"sv, false},       {"05\r\n"sv, false},   {"/055\r\n"sv, false},  {"/05XY"sv, true},
        {"\0/05\r\n"sv, true},  {"/05/06\r\n"sv, false}, {""sv, false},
    };
    for (const auto& c : cases) {
        auto link = std::make_unique<LinkState>();
        std::memset(link->replyBuffer, 'G', 64);
        std::memcpy(link->replyBuffer, c.reply.data(), c.reply.size());
        link->receivedCount = static_cast<uint32_t>(c.reply.size());
        EXPECT_EQ(checkSignOnReply(*link, "05"), c.matches) << ::testing::PrintToString(std::string(c.reply));
        EXPECT_EQ(link->replyBuffer[c.reply.size()], 'G');  // nothing written past the reply
    }
}

struct MeterInfo : ::testing::Test {
    MeterInfo() {
        parser.readout.pollClock.yearSince1900 = 126;  // the computer's year: 2026
        // No clock in these tests gives 777, so finding it after a parse shows that the time was
        // not set.
        parser.readout.meterClockTime = 777;
        parser.meter.serialNumber = 555;
    }
    void parse(std::string_view text) {
        char* reply = parser.load(text);
        parseMeterInfoReply(parser.context, reply);
        EXPECT_TRUE(parser.guardIntact(text.size()));
    }
    GuardedParserBuffer parser;
};

TEST_F(MeterInfo, ReadsSerialVersionClockAndInterval) {
    parse("\x02(01234567)(V1.2.3)(2024-03-05,09:07:03)(15)(a)(b)(c)(d)\x03");
    EXPECT_EQ(parser.meter.serialNumber, 1234567);
    EXPECT_STREQ(parser.readout.softwareVersion, "1.2.3");
    const BrokenTime& clock = parser.readout.meterClock;
    // The year counts from 1900 and the month from 0, so 2024-03 is read as 124 and 2.
    EXPECT_EQ(clock.yearSince1900, 124);
    EXPECT_EQ(clock.month, 2);
    EXPECT_EQ(clock.dayOfMonth, 5);
    EXPECT_EQ(clock.hour, 9);
    EXPECT_EQ(clock.minute, 7);
    EXPECT_EQ(clock.second, 3);
    EXPECT_EQ(parser.readout.meterClockTime, utcSeconds(2024, 3, 5, 9, 7, 3));
    EXPECT_EQ(parser.readout.profileIntervalMin, 15);
}

TEST_F(MeterInfo, YearOutsideTheMetersRangeIsTheComputersYear) {
    parse("(1)(V1.2.3)(2001-01-01,00:00:00)(30)(a)(b)(c)(d)");
    // The year alone is replaced: 2001-01-01 becomes 1 January 2026, with month, day and time as
    // sent.
    EXPECT_EQ(parser.readout.meterClock.yearSince1900, 126);
    EXPECT_EQ(parser.readout.meterClockTime, utcSeconds(2026, 1, 1));

    parse("(1)(V1.2.3)(2035-06-01,00:00:00)(30)(a)(b)(c)(d)");  // the last year kept
    EXPECT_EQ(parser.readout.meterClock.yearSince1900, 135);
}

TEST_F(MeterInfo, BlankFieldsTakeTheirDefaults) {
    parse("()(V1.2.3)()()(a)(b)(c)(d)");
    EXPECT_EQ(parser.meter.serialNumber, 0);
    EXPECT_EQ(parser.parsed.yearSince1900, NoYearMark);
    EXPECT_EQ(parser.readout.meterClock.yearSince1900, NoYearMark);
    EXPECT_EQ(parser.readout.meterClockTime, 777);  // left as it was
    EXPECT_EQ(parser.readout.profileIntervalMin, 30);
}

TEST_F(MeterInfo, ShortOrMissingFieldsStopAtTheEndOfTheText) {
    parse("(42)(V1)");
    EXPECT_EQ(parser.meter.serialNumber, 42);
    EXPECT_STREQ(parser.readout.softwareVersion, "1.0.0");
    EXPECT_EQ(parser.readout.meterClock.yearSince1900, NoYearMark);
    EXPECT_EQ(parser.readout.meterClockTime, 777);
    EXPECT_EQ(parser.readout.profileIntervalMin, 30);

    parse("42)(V1.2.3");  // no "(" before the first ")", no ")" after the second "("
    EXPECT_EQ(parser.meter.serialNumber, 0);
    EXPECT_STREQ(parser.readout.softwareVersion, "0.0.0");
}

TEST_F(MeterInfo, IntervalIsKeptInOneByte) {
    parse("(1)(V1.2.3)(2024-03-05,09:07:03)(300)(a)(b)(c)(d)");
    EXPECT_EQ(parser.readout.profileIntervalMin, 300 % 256);
}

TEST_F(MeterInfo, AbsurdNumbersGiveADefinedClock) {
    parse("(99999999999)(V1.2.3)(2024--99999999999-99999999999,1:2:3)(30)");
    // Numbers too big for 32 bits stop at the limit instead of wrapping. In
    // "2024--99999999999-99999999999" the first dash separates and the second is a sign, so the
    // month ends at INT32_MIN and the day at INT32_MAX.
    EXPECT_EQ(parser.meter.serialNumber, INT32_MAX);
    EXPECT_EQ(parser.readout.meterClock.month, INT32_MIN);
    EXPECT_EQ(parser.readout.meterClock.dayOfMonth, INT32_MAX);
    EXPECT_EQ(parser.readout.meterClockTime, -1);  // not representable

    parse("(1)(V1.2.3)(-99999999999-01-01,00:00:00)(30)");
    EXPECT_EQ(parser.readout.meterClock.yearSince1900, 126);
}

TEST(MeterInfoDaylightSaving, TimeInTheSpringGapIsTakenAnHourEarlier) {
    // The zone is UTC+1, and UTC+2 from the last Sunday of March to the last Sunday of October;
    // 2024-03-31 is such a Sunday, and 02:00 to 03:00 does not exist on it.
    GuardedParserBuffer parser("CET-1CEST,M3.5.0,M10.5.0/3");
    parser.readout.pollClock.yearSince1900 = 124;
    char* reply = parser.load("(1)(V1.2.3)(2024-03-31,02:30:00)(30)(a)(b)(c)(d)");
    parseMeterInfoReply(parser.context, reply);
    // 02:30 standard time is 01:30 UTC, shown as 03:30 summer time: an hour is taken off.
    EXPECT_EQ(parser.readout.meterClockTime, utcSeconds(2024, 3, 31, 0, 30, 0));
    // The clock's fields keep the hour the meter sent, although the seconds were moved.
    EXPECT_EQ(parser.readout.meterClock.hour, 2);

}

TEST(MeterInfoDaylightSaving, SummerFlagLeftFromAnEarlierConversionDoesNotShiftAWinterClock) {
    GuardedParserBuffer parser("CET-1CEST,M3.5.0,M10.5.0/3");
    parser.readout.pollClock.yearSince1900 = 124;
    char* reply = parser.load("(1)(V1.2.3)(2024-07-01,14:00:00)(30)(a)(b)(c)(d)");
    parseMeterInfoReply(parser.context, reply);
    EXPECT_EQ(parser.readout.meterClockTime, utcSeconds(2024, 7, 1, 12, 0, 0));
    ASSERT_EQ(parser.parsed.isDst, 1);  // the summer flag stays in parsedTime

    // The same parser is used again because parsed carries the flag over. Taken as summer time,
    // 14:00 would give 12:00 UTC; in November it has to be 13:00.
    reply = parser.load("(1)(V1.2.3)(2024-11-20,14:00:00)(30)(a)(b)(c)(d)");
    parseMeterInfoReply(parser.context, reply);
    EXPECT_EQ(parser.readout.meterClockTime, utcSeconds(2024, 11, 20, 13, 0, 0));
}

}  // namespace
}  // namespace kvelt
