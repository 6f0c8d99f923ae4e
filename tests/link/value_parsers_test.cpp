/*
 * Feeds reply texts to the parsers and compares what they produce: hex fields, scale factors,
 * energy totals, dates and half-hour profile records. Outside the first two tests a
 * GuardedParserBuffer carries each case: load takes the text, and the results end up in the
 * buffer's meter or parsed members, in an output argument or in the returned line. The parsed date
 * stays in the buffer between calls, so a profile header has to be read before the records that
 * count from its day.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "link/guarded_parser_buffer.h"
#include "link/reply_parsers.h"

namespace kvelt {
namespace {

using test::GuardedParserBuffer;
using test::utcSeconds;

// The width decides where the sign bit sits: FFFFFFFF is -1 in an 8-digit field but 4294967295 in
// a 16-digit one.
struct HexCase {
    std::string_view text;
    int fieldDigits;
    int64_t value;
};

TEST(HexFieldToInteger, ReadsRightAlignedTwosComplement) {
    const HexCase cases[] = {
        {"1A", 16, 26},
        {"FFFFFFFFFFFFFFFF", 16, -1},
        {"1a", 8, 31},  // lower case counts as 15
        {"", 16, 0},
        {"", 8, 0},
        {"FFFFFFFF", 8, -1},
        {"7FFFFFFF", 8, INT32_MAX},
        {"80000000", 8, INT32_MIN},
        {"FFFFFFFF", 16, 0xFFFFFFFFLL},
        {"8000000000000000", 16, INT64_MIN},
        {"1x", 16, 0x1F},                      // any other character is 15
        {"123456789", 8, 0x23456789},           // only the last eight count
        {"ABCDEF0123456789ABCDEF", 16, 0x0123456789ABCDEF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexFieldToInteger(c.text.data(), c.text.size(), c.fieldDigits), c.value) << c.text;
}

TEST(ScaleFactors, AreTheExpectedSinglePrecisionValues) {
    MeterReadout readout;
    computeScaleFactors(readout);
    // 3926.63f / 58980600 and 0.1f * (1.0f / 1800), each rounded to single precision.
    EXPECT_EQ(std::bit_cast<uint32_t>(readout.activeFactor), 0x388B9E26u);
    // Comparing bits pins the order of the float operations too, since dividing 0.1f by 1800
    // directly may round differently.
    EXPECT_EQ(std::bit_cast<uint32_t>(readout.reactiveFactor), 0x38690453u);
    // The tolerance is tighter than the gap between neighbouring floats here, about 7e-12, so the
    // next float up or down would fail.
    EXPECT_NEAR(readout.activeFactor, 6.6574939e-5, 1e-12);
    EXPECT_NEAR(readout.reactiveFactor, 5.5555556e-5, 1e-12);
}

// The literal is the single-precision factor written out in full, so the double product starts
// from the same number as the parser's. A raw 1000 gives about 3.33e-5.
double activeEnergy(double raw) {
    return raw * 6.6574939410202205181121826171875e-05 * 0.0005;
}
double reactiveEnergy(double raw) {
    return raw * 5.55555561732035130262374877929688e-05 * 0.0005;
}

TEST(EnergyReply, ScalesEachChannel) {
    GuardedParserBuffer parser;
    // 3E8 is 1000, and sixteen F digits fill the field and read as -1. Channels 0 and 1 take the
    // active factor, 2 and 3 the reactive one.
    std::string text = "\x02(00000000000003E8)(00000000000003E8)(00000000000003E8)(FFFFFFFFFFFFFFFF)\x03";
    parseEnergyReply(parser.context, parser.load(text));
    EXPECT_DOUBLE_EQ(parser.meter.readings[0], activeEnergy(1000));
    EXPECT_DOUBLE_EQ(parser.meter.readings[1], activeEnergy(1000));
    EXPECT_DOUBLE_EQ(parser.meter.readings[2], reactiveEnergy(1000));
    EXPECT_DOUBLE_EQ(parser.meter.readings[3], reactiveEnergy(-1));
    EXPECT_TRUE(parser.guardIntact(text.size()));
}

TEST(EnergyReply, BlankIsZeroAndMissingFieldsKeepTheirValues) {
    GuardedParserBuffer parser;
    // A start value of 7.0 tells a field that was read as zero from one that was never stored.
    for (double& r : parser.meter.readings) r = 7.0;
    // The blank first field stores 0.0, the second stores 1000 scaled, and the unclosed "(5"
    // counts as missing, so readings 2 and 3 keep 7.0.
    parseEnergyReply(parser.context, parser.load("()(3E8)(5"));
    EXPECT_EQ(parser.meter.readings[0], 0.0);
    EXPECT_DOUBLE_EQ(parser.meter.readings[1], activeEnergy(1000));
    EXPECT_EQ(parser.meter.readings[2], 7.0);
    EXPECT_EQ(parser.meter.readings[3], 7.0);
}

struct DayEnergy : ::testing::Test {
    GuardedParserBuffer parser;
    ReplyTotals totals;
};

TEST_F(DayEnergy, GivesTheDateAndFourValuesWithBlanksAbsent) {
    // The empty second field must come back as an absent total, unlike parseEnergyReply, which
    // stores 0.0 for a blank.
    std::string text = "\x02(2024-03-05,09:07:03)(3E8)()(3E8)(FFFFFFFFFFFFFFFF)\x03";
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load(text), totals));
    const BrokenTime& dated = parser.parsed;
    // Years count from 1900 and months from 0, so 2024 is 124 and March is 2.
    EXPECT_EQ(dated.yearSince1900, 124);
    EXPECT_EQ(dated.month, 2);
    EXPECT_EQ(dated.dayOfMonth, 5);
    EXPECT_EQ(dated.hour * 10000 + dated.minute * 100 + dated.second, 90703);
    // Reading an empty optional is undefined, so the test stops here if one of the three is
    // absent.
    ASSERT_TRUE(totals[0] && totals[2] && totals[3]);
    EXPECT_DOUBLE_EQ(*totals[0], activeEnergy(1000));
    EXPECT_FALSE(totals[1]);
    EXPECT_DOUBLE_EQ(*totals[2], reactiveEnergy(1000));
    EXPECT_DOUBLE_EQ(*totals[3], reactiveEnergy(-1));
    EXPECT_TRUE(parser.guardIntact(text.size()));
}

TEST_F(DayEnergy, NoDataLeavesTheTotalsAndMarksTheYear) {
    // A blank date is no date either, as in the identity reply.
    for (std::string_view text : {"\x02(FFFF-FF-FF,FF:FF:FF)\x03", "(f)", "no field", "(",
                                  "\x02()(3E8)(3E8)(3E8)(3E8)\x03", "()"}) {
        // Year and totals are set again for each text; otherwise the mark left by the previous
        // round would satisfy the check by itself.
        parser.parsed.yearSince1900 = 124;
        totals = {1.0, 2.0, 3.0, 4.0};
        EXPECT_FALSE(parseDayEnergyReply(parser.context, parser.load(text), totals)) << text;
        EXPECT_EQ(parser.parsed.yearSince1900, NoYearMark);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(totals, (ReplyTotals{1.0, 2.0, 3.0, 4.0})) << text;
    }
}

TEST_F(DayEnergy, ValuesTheReplyLacksAreBlankWhateverTheyHeldBefore) {
    totals = {1.0, 2.0, 3.0, 4.0};
    // The date alone makes the reply valid. "(3E8" has no closing bracket, so even the first total
    // is cleared to absent.
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load("(2024-03-05,09:07:03)(3E8"), totals));
    for (const auto& total : totals) EXPECT_FALSE(total);
}

TEST_F(DayEnergy, AbsurdDateNumbersAreReadWithoutOverflow) {
    // Year and month clamp to the 32-bit range.
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load("(-99999999999-99999999999-1,0:0:0)(1)(2)(3)(4)"),
                                    totals));
    // The first minus is the year's sign and the next two are separators. The year clamps to
    // INT32_MIN and stays there when 1900 is taken off, instead of wrapping round.
    EXPECT_EQ(parser.parsed.yearSince1900, INT32_MIN);
    EXPECT_EQ(parser.parsed.month, INT32_MAX - 1);  // the clamped month number, counted from 0
    EXPECT_TRUE(totals[3]);
}

TEST(ClockReply, GivesTheCalendarTimeOrAbsent) {
    GuardedParserBuffer parser;
    int32_t clockTime = 5;
    ASSERT_TRUE(parseClockReply(parser.context, parser.load("\x02(2024-03-05,09:07:03)\x03"), clockTime));
    EXPECT_EQ(clockTime, utcSeconds(2024, 3, 5, 9, 7, 3));

    for (std::string_view text : {"\x02(FFFF)\x03", "\x02()\x03"}) {
        // 5 stands for the caller's old value, which a failed parse must leave alone.
        clockTime = 5;
        EXPECT_FALSE(parseClockReply(parser.context, parser.load(text), clockTime)) << text;
        EXPECT_EQ(parser.parsed.yearSince1900, NoYearMark);
        EXPECT_EQ(clockTime, 5);
    }

    // A date the conversion cannot represent gives -1.
    ASSERT_TRUE(parseClockReply(parser.context, parser.load("(2500-01-01,00:00:00)"), clockTime));
    // The text held a readable date, so the parser still returns true; a caller has to look for -1
    // as well as for false.
    EXPECT_EQ(clockTime, -1);
}

struct Profile : ::testing::Test {
    // Parses one record and checks the guard each time. The buffer is shared by the calls of one
    // test, so the day set by a header at index 1 is still there for later indexes.
    ProfileLine parse(std::string_view line, int32_t index) {
        ProfileLine read = parseProfileRecord(parser.context, parser.load(line), index);
        EXPECT_TRUE(parser.guardIntact(line.size()));
        return read;
    }

    GuardedParserBuffer parser;
};

TEST_F(Profile, HeaderLineWithStatusGivesTheDayAtMidnightAndValues) {
    // A leftover hour shows that the header resets the time of day to midnight.
    parser.parsed.hour = 9;
    ProfileLine read = parse("(2024-03-05,32)X(3E8)(10)(3E8)(FFFFFFFF)", 1);
    const BrokenTime& day = parser.parsed;
    EXPECT_EQ(day.yearSince1900 * 10000 + day.month * 100 + day.dayOfMonth, 1240205);
    EXPECT_EQ(day.hour + day.minute + day.second, 0);
    // The status is a character code in hex: 32 is '2'.
    EXPECT_EQ(read.dayStatus, '2');
    ASSERT_TRUE(read.complete());
    // Profile values use 0.001 where the energy totals use 0.0005, and they are stored as float,
    // hence the cast before comparing.
    EXPECT_FLOAT_EQ(*read.values[0], static_cast<float>(1000 * 6.6574939410202205e-05 * 0.001));
    EXPECT_FLOAT_EQ(*read.values[1], static_cast<float>(16 * 6.6574939410202205e-05 * 0.001));
    EXPECT_FLOAT_EQ(*read.values[2], static_cast<float>(1000 * 5.5555556173203513e-05 * 0.001));
    // Eight F digits already mean -1 here, so profile fields are read as 8 digits wide, not 16.
    EXPECT_FLOAT_EQ(*read.values[3], static_cast<float>(-1 * 5.5555556173203513e-05 * 0.001));
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), utcSeconds(2024, 3, 5, 0, 30, 0));
}

TEST_F(Profile, HeaderLineWithoutStatusTakesTheDayBefore) {
    // With no status after the date the record belongs to the previous day: 5 March becomes 4
    // March, the status defaults to '0', and interval 1 ends at 00:30 on the 4th.
    ProfileLine read = parse("(2024-03-05)X(1)(2)(3)(4)", 1);
    EXPECT_EQ(parser.parsed.dayOfMonth, 4);
    EXPECT_EQ(read.dayStatus, '0');
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), utcSeconds(2024, 3, 4, 0, 30, 0));
}

struct StatusCase {
    std::string_view line;
    char status;
};

TEST_F(Profile, DayStatusFollowsTheStatusCode) {
    // Codes 2E, 30 and 32 give their characters, while 41, the letter A, gives 0. Of the two codes
    // in 2E32 the last one counts.
    const StatusCase cases[] = {
        {"(2024-03-05,2E)X()()()()", '.'}, {"(2024-03-05,30)X()()()()", '0'},
        {"(2024-03-05,32)X()()()()", '2'}, {"(2024-03-05,41)X()()()()", 0},
        {"(2024-03-05,2E32)X()()()()", '2'},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.line, 1).dayStatus, c.status) << c.line;
}

TEST_F(Profile, LaterLinesEndHalfHoursAfterTheDayStart) {
    parse("(2024-03-05,32)X(1)(2)(3)(4)", 1);
    ProfileLine read = parse("(1)(2)(3)(4)", 5);
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.dayStatus, 0);
    EXPECT_EQ(parser.parsed.dayOfMonth, 5);  // a later line leaves the day as it is
    // Record 5 ends 5 * 30 = 150 minutes after midnight, at 02:30.
    EXPECT_EQ(profileIntervalEnd(parser.context, 5), utcSeconds(2024, 3, 5, 2, 30, 0));
}

TEST_F(Profile, ABlankFieldIsAbsentAndTheLineIsNotComplete) {
    parse("(2024-03-05,32)X(1)(2)(3)(4)", 1);
    // The blank third field does not shift the fourth, which keeps its place and its reactive
    // factor.
    ProfileLine read = parse("(1)(2)()(4)", 6);
    EXPECT_FALSE(read.complete());
    EXPECT_FALSE(read.values[2]);
    ASSERT_TRUE(read.values[3]);
    EXPECT_FLOAT_EQ(*read.values[3], static_cast<float>(4 * 5.5555556173203513e-05 * 0.001));
    EXPECT_FALSE(parse("(1)(2)(3)", 7).complete());
}

TEST_F(Profile, AbsurdHeaderDatesAreDefined) {
    parse("(99999999999--99999999999-1)X(1)(2)(3)(4)", 1);
    // The year clamps to INT32_MAX before 1900 is subtracted. In the double minus the first is the
    // separator and the second the month's sign, so the month clamps to INT32_MIN and is not
    // decremented past it.
    EXPECT_EQ(parser.parsed.yearSince1900, INT32_MAX - 1900);
    EXPECT_EQ(parser.parsed.month, INT32_MIN);
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), std::nullopt);  // cannot be converted
}

TEST_F(Profile, LinesWithoutFieldsStayWithinTheText) {
    for (std::string_view line : {"", "garbage", "(", "(2024-03-05", "(2024-03-05,32"}) {
        // Index 1 takes the header path and index 2 the plain record path, so each cut text runs
        // through both.
        for (int32_t index : {1, 2}) {
            ProfileLine read = parse(line, index);
            for (const auto& value : read.values) EXPECT_FALSE(value) << line << " " << index;
        }
    }

    // A cut line: what stands is read, the rest is blank.
    ProfileLine cut = parse("(1)(2", 2);
    ASSERT_TRUE(cut.values[0]);
    EXPECT_FLOAT_EQ(*cut.values[0], static_cast<float>(6.6574939410202205e-05 * 0.001));
    EXPECT_FALSE(cut.values[1]);
}

}  // namespace
}  // namespace kvelt
