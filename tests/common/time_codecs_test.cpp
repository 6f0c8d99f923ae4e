/*
 * Checks three time encoders: a number's low byte packed as two decimal digits, the seven-byte
 * stamp built from such bytes, and the printed date line. Fields far out of range are included
 * because their results are fixed too.
 */
#include "common/time_codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "support/test_times.h"

namespace kvelt {
namespace {

TEST(ToBcd, PacksTheLowByte) {
    // The tens go into the high half and are cut to a byte: 123 gives 12 and 3, so 0xC3; 255 gives
    // 25 and 5, where 25 * 16 = 0x190 keeps 0x90, so 0x95.
    const std::pair<int32_t, uint8_t> cases[] = {
        {24, 0x24}, {9, 0x09}, {0, 0x00}, {99, 0x99}, {123, 0xC3}, {255, 0x95}, {256 + 24, 0x24},
    };
    for (auto [value, bcd] : cases) EXPECT_EQ(toBcd(value), bcd) << value;
}

using test::timeOf;

TEST(TimeStamp7, WritesCenturyAndBcdFields) {
    uint8_t stamp[TimeStamp7Size + 1] = {};
    // This guard byte must survive, which shows that nothing is written past the stamp.
    stamp[TimeStamp7Size] = 0xAA;
    writeTimeStamp7(stamp, timeOf(2024, 3, 5, 9, 7, 3));
    const uint8_t expected[] = {0x20, 0x24, 0x03, 0x05, 0x09, 0x07, 0x03, 0xAA};
    EXPECT_EQ(0, std::memcmp(stamp, expected, sizeof expected));
}

TEST(TimeStamp7, ExtremeFieldsKeepTheirLowByte) {
    BrokenTime extreme = timeOf(2024, 1, 1, 0, 0, 0);
    extreme.yearSince1900 = INT32_MIN;  // - 100: low byte 0x00 - 100 = 0x9C = 156
    extreme.month = INT32_MAX;          // + 1: low byte 0x00 = 0
    uint8_t stamp[TimeStamp7Size] = {};
    writeTimeStamp7(stamp, extreme);
    EXPECT_EQ(stamp[1], toBcd(156));
    EXPECT_EQ(stamp[2], 0x00);
}

TEST(FormatDateTime, PadsAllButTheYearAndEndsWithLfCr) {
    EXPECT_EQ(formatDateTime(timeOf(2025, 1, 1, 0, 0, 0)).view(), "2025.01.01 00:00:00\n\r");
    EXPECT_EQ(formatDateTime(timeOf(2024, 3, 5, 9, 7, 3)).view(), "2024.03.05 09:07:03\n\r");
    EXPECT_EQ(formatDateTime(timeOf(2024, 12, 31, 23, 59, 59)).view(), "2024.12.31 23:59:59\n\r");

    BrokenTime extreme = timeOf(1900, 1, 1, -5, 0, 0);
    extreme.yearSince1900 = INT32_MAX;
    extreme.month = INT32_MAX;
    // The sums 2147483647 + 1900 and 2147483647 + 1 must be formed in more than 32 bits.
    EXPECT_EQ(formatDateTime(extreme).view(), "2147485547.2147483648.01 -5:00:00\n\r");
}

}  // namespace
}  // namespace kvelt
