/*
 * Checks the request builders byte for byte: each overwrites the frame and length in one shared
 * LinkState, and frameOf copies out exactly that many bytes for comparison. Every build replaces
 * the one before it.
 */
#include "link/requests.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_times.h"

namespace kvelt {
namespace {

std::string frameOf(const LinkState& link) {
    return std::string(reinterpret_cast<const char*>(link.requestFrame),
                       static_cast<std::size_t>(link.requestLength));
}

using test::timeOf;

TEST(Requests, BuildTheFramesBeforeTheirChecksum) {
    auto link = std::make_unique<LinkState>();

    buildSignOnRequest(*link, "05");
    EXPECT_EQ(frameOf(*link), "/?05\r");

    buildCommandRequest(*link, "1:2");
    // The literals are split because a hex escape swallows following hex digits: "\x021" would be
    // one escape.
    EXPECT_EQ(frameOf(*link), "\x01R\x02" "1:2\x03");

    buildProfileRequest(*link, timeOf(2024, 3, 5));
    EXPECT_EQ(frameOf(*link), "\x01R\x02" "2:1(2024-03-05)\x03");
    EXPECT_EQ(link->requestLength, 19);

    buildClockSetRequest(*link, timeOf(2024, 3, 5, 9, 7, 3));
    EXPECT_EQ(frameOf(*link), "\x01W\x02" "0:3(2024-03-05,09:07:03)\x03");
    EXPECT_EQ(link->requestLength, 28);

    buildBreakRequest(*link);
    EXPECT_EQ(frameOf(*link), "\x01" "B\x03");
}

TEST(Requests, OddDatesStayWithinTheFrame) {
    auto link = std::make_unique<LinkState>();
    BrokenTime extreme = timeOf(2024, 12, 31, 23, 59, 59);
    // The year needs more than 32 bits: 2147483647 + 1900 = 2147485547. The month prints one
    // higher than stored, the day as stored.
    extreme.yearSince1900 = INT32_MAX;
    extreme.month = INT32_MIN;
    extreme.dayOfMonth = INT32_MIN;
    buildClockSetRequest(*link, extreme);
    EXPECT_EQ(frameOf(*link),
              "\x01W\x02" "0:3(2147485547--2147483647--2147483648,23:59:59)\x03");
    // This frame is 52 bytes long, so RequestSize must be at least 55.
    EXPECT_LE(link->requestLength + 3, static_cast<int32_t>(LinkState::RequestSize));

    // The year gets the digits it needs; numbers of one digit get a leading zero.
    buildProfileRequest(*link, timeOf(987, 1, 1));
    EXPECT_EQ(frameOf(*link), "\x01R\x02" "2:1(987-01-01)\x03");
}

}  // namespace
}  // namespace kvelt
