#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "common/little_endian.h"
#include "link/guarded_parser_buffer.h"
#include "link/reply_parsers.h"

namespace kvelt {
namespace {

using test::GuardedParserBuffer;
using test::utcSeconds;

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
    EXPECT_EQ(std::bit_cast<uint32_t>(readout.reactiveFactor), 0x38690453u);
    EXPECT_NEAR(readout.activeFactor, 6.6574939e-5, 1e-12);
    EXPECT_NEAR(readout.reactiveFactor, 5.5555556e-5, 1e-12);
}

double activeEnergy(double raw) {
    return raw * 6.6574939410202205181121826171875e-05 * 0.0005;
}
double reactiveEnergy(double raw) {
    return raw * 5.55555561732035130262374877929688e-05 * 0.0005;
}

TEST(EnergyReply, ScalesEachChannel) {
    GuardedParserBuffer parser;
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
    for (double& r : parser.meter.readings) r = 7.0;
    parseEnergyReply(parser.context, parser.load("()(3E8)(5"));
    EXPECT_EQ(parser.meter.readings[0], 0.0);
    EXPECT_DOUBLE_EQ(parser.meter.readings[1], activeEnergy(1000));
    EXPECT_EQ(parser.meter.readings[2], 7.0);
    EXPECT_EQ(parser.meter.readings[3], 7.0);
}

struct DayEnergy : ::testing::Test {
    DayEnergy() { std::memset(destination, 0xAA, sizeof destination); }
    bool untouchedFrom(std::size_t offset) const {
        for (std::size_t i = offset; i < sizeof destination; ++i)
            if (destination[i] != 0xAA) return false;
        return true;
    }
    GuardedParserBuffer parser;
    uint8_t destination[48];
};

TEST_F(DayEnergy, WritesStampAndFourValuesBlankAsMinusOne) {
    std::string text = "\x02(2024-03-05,09:07:03)(3E8)()(3E8)(FFFFFFFFFFFFFFFF)\x03";
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load(text), destination + 1));
    const uint8_t stamp[] = {0x20, 0x24, 0x03, 0x05, 0x09, 0x07, 0x03};
    EXPECT_EQ(0, std::memcmp(destination + 1, stamp, sizeof stamp));
    EXPECT_DOUBLE_EQ(getDouble(destination + 8), activeEnergy(1000));
    EXPECT_EQ(getDouble(destination + 16), -1.0);
    EXPECT_DOUBLE_EQ(getDouble(destination + 24), reactiveEnergy(1000));
    EXPECT_DOUBLE_EQ(getDouble(destination + 32), reactiveEnergy(-1));
    EXPECT_EQ(destination[0], 0xAA);
    EXPECT_TRUE(untouchedFrom(1 + DayEnergyRecordSize));
    EXPECT_TRUE(parser.guardIntact(text.size()));
}

TEST_F(DayEnergy, NoDataWritesNothingAndMarksTheYear) {
    // A blank date is no date either, as in the identity reply.
    for (std::string_view text : {"\x02(FFFF-FF-FF,FF:FF:FF)\x03", "(f)", "no field", "(",
                                  "\x02()(3E8)(3E8)(3E8)(3E8)\x03", "()"}) {
        parser.parsed.yearSince1900 = 124;
        EXPECT_FALSE(parseDayEnergyReply(parser.context, parser.load(text), destination)) << text;
        EXPECT_EQ(parser.parsed.yearSince1900, NoYearMark);
        EXPECT_TRUE(untouchedFrom(0));
    }
}

TEST_F(DayEnergy, MissingValuesAreStoredBlank) {
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load("(2024-03-05,09:07:03)(3E8"), destination));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(getDouble(destination + 7 + 8 * i), -1.0) << i;
    EXPECT_TRUE(untouchedFrom(DayEnergyRecordSize));
}

TEST_F(DayEnergy, AbsurdDateNumbersAreStoredWithoutOverflow) {
    // Year and month clamp to the 32-bit range; the stamp keeps their low bytes.
    ASSERT_TRUE(parseDayEnergyReply(parser.context, parser.load("(-99999999999-99999999999-1,0:0:0)(1)(2)(3)(4)"),
                                    destination));
    EXPECT_EQ(parser.parsed.yearSince1900, INT32_MIN);
    EXPECT_EQ(destination[0], 0x20);
    EXPECT_EQ(destination[1], toBcd(156));  // (INT32_MIN - 100) mod 256
    EXPECT_TRUE(untouchedFrom(DayEnergyRecordSize));
}

TEST(ClockReply, GivesTheCalendarTimeOrAbsent) {
    GuardedParserBuffer parser;
    int32_t clockTime = 5;
    ASSERT_TRUE(parseClockReply(parser.context, parser.load("\x02(2024-03-05,09:07:03)\x03"), clockTime));
    EXPECT_EQ(clockTime, utcSeconds(2024, 3, 5, 9, 7, 3));

    for (std::string_view text : {"\x02(FFFF)\x03", "\x02()\x03"}) {
        clockTime = 5;
        EXPECT_FALSE(parseClockReply(parser.context, parser.load(text), clockTime)) << text;
        EXPECT_EQ(parser.parsed.yearSince1900, NoYearMark);
        EXPECT_EQ(clockTime, 5);
    }

    // A date the conversion cannot represent gives -1.
    ASSERT_TRUE(parseClockReply(parser.context, parser.load("(2500-01-01,00:00:00)"), clockTime));
    EXPECT_EQ(clockTime, -1);
}

struct Profile : ::testing::Test {
    Profile() { std::memset(destination, 0xAA, sizeof destination); }
    ProfileLine parse(std::string_view line, int32_t index) {
        ProfileLine read = parseProfileRecord(parser.context, parser.load(line), index, destination);
        EXPECT_TRUE(parser.guardIntact(line.size()));
        return read;
    }
    float value(std::size_t offset, int channel) const { return getFloat(destination + offset + 4 * channel); }

    GuardedParserBuffer parser;
    uint8_t destination[40];
};

TEST_F(Profile, HeaderLineWithStatusWritesTheDayStampAndValues) {
    ProfileLine read = parse("(2024-03-05,32)X(3E8)(10)(3E8)(FFFFFFFF)", 1);
    const uint8_t stamp[] = {0x20, 0x24, 0x03, 0x05, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(destination, stamp, sizeof stamp));
    EXPECT_EQ(read.dayStatus, '2');
    EXPECT_TRUE(read.complete);
    EXPECT_FLOAT_EQ(value(7, 0), static_cast<float>(1000 * 6.6574939410202205e-05 * 0.001));
    EXPECT_FLOAT_EQ(value(7, 1), static_cast<float>(16 * 6.6574939410202205e-05 * 0.001));
    EXPECT_FLOAT_EQ(value(7, 2), static_cast<float>(1000 * 5.5555556173203513e-05 * 0.001));
    EXPECT_FLOAT_EQ(value(7, 3), static_cast<float>(-1 * 5.5555556173203513e-05 * 0.001));
    EXPECT_EQ(destination[23], 0xAA);
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), utcSeconds(2024, 3, 5, 0, 30, 0));
}

TEST_F(Profile, HeaderLineWithoutStatusTakesTheDayBefore) {
    ProfileLine read = parse("(2024-03-05)X(1)(2)(3)(4)", 1);
    const uint8_t stamp[] = {0x20, 0x24, 0x03, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(destination, stamp, sizeof stamp));
    EXPECT_EQ(read.dayStatus, '0');
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), utcSeconds(2024, 3, 4, 0, 30, 0));
}

struct StatusCase {
    std::string_view line;
    char status;
};

TEST_F(Profile, DayStatusFollowsTheStatusCode) {
    const StatusCase cases[] = {
        {"(2024-03-05,2E)X()()()()", '.'}, {"(2024-03-05,30)X()()()()", '0'},
        {"(2024-03-05,32)X()()()()", '2'}, {"(2024-03-05,41)X()()()()", 0},
        {"(2024-03-05,2E32)X()()()()", '2'},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.line, 1).dayStatus, c.status) << c.line;
}

TEST_F(Profile, LaterLinesEndHalfHoursAfterTheDayStart) {
    parse("(2024-03-05,32)X(1)(2)(3)(4)", 1);
    std::memset(destination, 0xAA, sizeof destination);
    ProfileLine read = parse("(1)(2)(3)(4)", 5);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.dayStatus, 0);
    EXPECT_EQ(profileIntervalEnd(parser.context, 5), utcSeconds(2024, 3, 5, 2, 30, 0));
    EXPECT_EQ(destination[16], 0xAA);  // a later line writes its 16 bytes only
}

TEST_F(Profile, BlankFieldIsMinusOneAndTheLineIsNotComplete) {
    parse("(2024-03-05,32)X(1)(2)(3)(4)", 1);
    EXPECT_FALSE(parse("(1)(2)()(4)", 6).complete);
    EXPECT_EQ(value(0, 2), -1.0f);
    EXPECT_FLOAT_EQ(value(0, 3), static_cast<float>(4 * 5.5555556173203513e-05 * 0.001));
    EXPECT_FALSE(parse("(1)(2)(3)", 7).complete);
}

TEST_F(Profile, AbsurdHeaderDatesAreDefined) {
    parse("(99999999999--99999999999-1)X(1)(2)(3)(4)", 1);
    EXPECT_EQ(parser.parsed.yearSince1900, INT32_MAX - 1900);
    EXPECT_EQ(parser.parsed.month, INT32_MIN);
    EXPECT_EQ(profileIntervalEnd(parser.context, 1), std::nullopt);  // cannot be converted
}

TEST_F(Profile, LinesWithoutFieldsStayWithinTheText) {
    for (std::string_view line : {"", "garbage", "(", "(2024-03-05", "(2024-03-05,32"}) {
        std::memset(destination, 0xAA, sizeof destination);
        EXPECT_FALSE(parse(line, 1).complete) << line;
        for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(value(7, channel), -1.0f) << line;
        EXPECT_EQ(destination[23], 0xAA);
        EXPECT_FALSE(parse(line, 2).complete) << line;
        for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(value(0, channel), -1.0f) << line;
    }

    // A cut line: what stands is read, the rest is blank.
    EXPECT_FALSE(parse("(1)(2", 2).complete);
    EXPECT_FLOAT_EQ(value(0, 0), static_cast<float>(6.6574939410202205e-05 * 0.001));
    EXPECT_EQ(value(0, 1), -1.0f);
}

}  // namespace
}  // namespace kvelt
