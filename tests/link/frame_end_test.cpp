#include "link/frame_end.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "link/fd_transfer.h"

namespace kvelt {
namespace {

using namespace std::string_view_literals;

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(FrameEnd, AReplyIsCompleteOnlyAtTheEndOfOneOfItsFrames) {
    struct Case {
        std::string_view block;
        bool complete;
    };
    const Case cases[] = {
        {""sv, false},
        {"\x06"sv, false},                        // the acknowledgement's trailing byte still to come
        {"\x06\r"sv, true},
        {"\x15\r"sv, true},
        {"\x02(12)(5)"sv, false},                 // a data block under way
        {"\x02(12)\x03"sv, false},
        {"\x02(12)\x03" "8"sv, false},
        {"\x02(12)\x03" "8B"sv, false},
        {"\x02(12)\x03" "8B\r"sv, true},
        {"\x02(12)\x03" "NX\r"sv, true},         // the "digit + 22" checksum characters
        {"\x02(2024-03-05,30)\r\n"sv, false},     // a profile line ends in CR LF but is no sign-on
        {"\x02(05/03/24,OK)\r\n"sv, false},       // not even with a slash in its status
        {"\x02(12)\x03" "8B\r\x02(1"sv, false},  // a frame inside the block is not its end
        {"(12)\x03" "8B\r"sv, false},            // the late tail of a reply given up
        {"(12)\x03" "8B\r\x02(5)\x03" "8B\r"sv, true},
        {"\x02(12)(34)\x15\r"sv, true},           // refused after some bytes
        {"/07\r"sv, false},
        {"/07\r\n"sv, true},
        {"\x7F/07\r\n"sv, true},                  // noise before the sign-on reply
        {"/\r\n"sv, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(endsWithCompleteFrame(bytesOf(c.block)), c.complete) << ::testing::PrintToString(std::string(c.block));
}

TEST(FrameEnd, OnlyTheRequestItselfAtTheHeadIsItsEcho) {
    constexpr std::string_view request = "\x01R\x02" "1:2\x03" "F4\r";
    EXPECT_EQ(echoAtHead(bytesOf(request), bytesOf("\x01R\x02" "1:2\x03" "F4\r\x02(1)"sv)), EchoAtHead::Whole);
    EXPECT_EQ(echoAtHead(bytesOf(request), bytesOf(request)), EchoAtHead::Whole);
    EXPECT_EQ(echoAtHead(bytesOf(request), bytesOf("\x01R\x02" "1:"sv)), EchoAtHead::Partial);
    EXPECT_EQ(echoAtHead(bytesOf(request), bytesOf("\x01R\x02" "1:3"sv)), EchoAtHead::None);
    EXPECT_EQ(echoAtHead(bytesOf(request), bytesOf("\x02(1)\x03"sv)), EchoAtHead::None);
    EXPECT_EQ(echoAtHead({}, bytesOf("\x02(1)\x03"sv)), EchoAtHead::None);  // nothing was written
}

// Ends once the bytes read end with the marker.
class EndsWith final : public ReadGoal {
public:
    explicit EndsWith(char marker) : marker_(marker) {}
    bool reached(const uint8_t* bytes, std::size_t count) const override {
        return count > 0 && bytes[count - 1] == static_cast<uint8_t>(marker_);
    }

private:
    char marker_;
};

// The goal ends a read at once: what comes after it, well within the gap, is left for the
// next read. Without a goal the same bytes make one read.
TEST(ReadWithTimeouts, AReachedGoalEndsTheReadAndLeavesLaterBytesForTheNext) {
    for (bool withGoal : {true, false}) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        std::thread line([&] {
            ASSERT_EQ(::write(pipeFds[1], "ab", 2), 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(::write(pipeFds[1], "c!", 2), 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            ASSERT_EQ(::write(pipeFds[1], "de", 2), 2);
        });
        EndsWith goal('!');
        uint8_t bytes[100];
        long first = readWithTimeouts(pipeFds[0], bytes, sizeof bytes, 1000, withGoal ? &goal : nullptr);
        line.join();
        ::close(pipeFds[1]);
        if (withGoal) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(first)), "abc!");
            EXPECT_EQ(readWithTimeouts(pipeFds[0], bytes, sizeof bytes, 1000, nullptr), 2);
        } else {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(first)), "abc!de");
        }
        ::close(pipeFds[0]);
    }
}

}  // namespace
}  // namespace kvelt
