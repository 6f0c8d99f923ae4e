/*
 * Gives simulated meters fault rules and checks what the real client link makes of the damaged,
 * missing or refused replies. Each test writes the rules into a JSON configuration, starts a
 * MeterLine with it, opens a LineClient on the line's device and signs on before sending requests.
 * The line must be started before the client opens the device, and a meter that is not signed on
 * stays silent, which would look like a fault. A table covers the plain statuses; the tests after
 * it look at split replies, lost connections, short days and blank clocks.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/exchange_image.h"
#include "sim/meter_line.h"
#include "sim/tcp_bridge.h"
#include "tests/sim/line_client.h"
#include "tests/sim/profile_day_cutter.h"
#include "tests/sim/sim_fixtures.h"

namespace kvelt {
namespace {

using namespace kvelt::test;

// What the client should see from a meter with one fault rule, request after request.
struct FaultCase {
    // Also becomes the test's name, with everything but letters and digits turned into '_', so
    // names must still differ after that.
    const char* name;
    const char* fault;              // one rule of "faults"
    const char* request;            // "0:1", "1:2", "1:3", "B", "2:1" (2026-12-13), "2:1-12" (2026-12-12)
    // Its length sets how often the request is sent, so a rule with a count needs one entry more
    // to show that the meter recovers.
    std::vector<ReplyStatus> seen;  // status of each successive attempt
    uint32_t firstReplyBytes;       // bytes of the first reply (0: not checked)
};

// A rule without "count" keeps acting; with a count of 2 the third attempt is Ok. "skip" lets
// matching requests pass first, and the sign-on does not use it up: the first "0:1" is still Ok. A
// late NAK adds its two bytes to those already sent, 12 + 2 = 14. The 60 ms gap of the split reply
// is longer than the client's 15 ms between characters, so the first read ends with 20 bytes.
const FaultCase faultCases[] = {
    {"silence", R"({"request": "1:2", "kind": "silence"})", "1:2", {ReplyStatus::NoReply, ReplyStatus::NoReply}, 0},
    {"silence twice", R"({"request": "0:1", "kind": "silence", "count": 2})", "0:1",
     {ReplyStatus::NoReply, ReplyStatus::NoReply, ReplyStatus::Ok}, 0},
    {"bare NAK", R"({"request": "1:3", "kind": "nak"})", "1:3", {ReplyStatus::RequestRejected}, 2},
    {"NAK after bytes", R"({"request": "2:1", "kind": "nak_after", "bytes": 12})", "2:1",
     {ReplyStatus::RequestRejected}, 14},
    {"bad checksum twice", R"({"request": "1:2", "kind": "bad_checksum", "count": 2})", "1:2",
     {ReplyStatus::ChecksumMismatch, ReplyStatus::ChecksumMismatch, ReplyStatus::Ok}, 0},
    {"bad checksum after one", R"({"request": "any", "kind": "bad_checksum", "skip": 1})",
     "0:1", {ReplyStatus::Ok, ReplyStatus::ChecksumMismatch}, 0},
    {"garbage", R"({"request": "0:1", "kind": "garbage"})", "0:1", {ReplyStatus::ChecksumMismatch}, 10},
    {"cut", R"({"request": "1:2", "kind": "cut", "bytes": 30})", "1:2", {ReplyStatus::ChecksumMismatch}, 30},
    {"split", R"({"request": "1:2", "kind": "split", "bytes": 20, "gap_ms": 60, "count": 1})",
     "1:2", {ReplyStatus::ChecksumMismatch}, 20},
    {"one day refused", R"({"day": "2026-12-12", "kind": "nak_after"})", "2:1", {ReplyStatus::Ok}, 0},
    {"the refused day", R"({"day": "2026-12-12", "kind": "nak_after"})", "2:1-12",
     {ReplyStatus::RequestRejected}, 14},
    {"break unanswered", R"({"request": "B", "kind": "silence"})", "B", {ReplyStatus::NoReply}, 0},
    {"hang-up without a serial server", R"({"request": "1:2", "kind": "hang_up"})", "1:2",
     {ReplyStatus::NoReply, ReplyStatus::NoReply}, 0},
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class MeterFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MeterFaults, TheClientSeesTheFaultsStatus) {
    const FaultCase& c = GetParam();
    // Stands still on 2026-12-15, so both days asked for are past days and the rule dated
    // 2026-12-12 hits just one of them.
    SettableClock clock{localSeconds(2026, 12, 15, 10, 17, 0)};
    MeterLine line(lineConfigOf(std::string(R"({"meters": [{"modem": "01", "serial": 1,
                                              "faults": [)") + c.fault + "]}]}"),
                   &clock);
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("01"));
    // A std::string, so that the comparisons below compare text and not pointers.
    std::string request = c.request;
    for (std::size_t i = 0; i < c.seen.size(); ++i) {
        // "2:1" and "2:1-12" are labels of the table that choose a day and are not sent as they
        // stand. Other texts, apart from "B", go out as the command itself.
        ReplyStatus status = request == "B"        ? client.breakRequest()
                             : request == "2:1"    ? client.profileDay(localDate(2026, 12, 13))
                             : request == "2:1-12" ? client.profileDay(localDate(2026, 12, 12))
                                                   : client.command(request);
        EXPECT_EQ(status, c.seen[i]) << "attempt " << i + 1;
        if (i == 0 && c.firstReplyBytes != 0) {
            EXPECT_EQ(client.link.receivedCount, c.firstReplyBytes);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, MeterFaults, ::testing::ValuesIn(faultCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "NAK after bytes" becomes NAK_after_bytes.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(MeterFaultDetails, ASplitReplyComesWholeAfterTheGap) {
    MeterLine line(lineConfigOf(R"({"meters": [{"modem": "01", "serial": 1, "faults": [
        {"request": "1:2", "kind": "split", "bytes": 20, "gap_ms": 60}]}]})"));
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("01"));
    ASSERT_EQ(client.command("1:2"), ReplyStatus::ChecksumMismatch);
    ASSERT_EQ(client.link.receivedCount, 20u);
    client.readMore(200);
    // readMore moved blockStart to 20 to judge only the new bytes, and its status is ignored
    // because a tail alone is no whole reply. Back at 0, classifyReply sees all 20 + 57 = 77
    // bytes.
    client.link.blockStart = 0;
    EXPECT_EQ(client.link.receivedCount, 77u);
    EXPECT_EQ(classifyReply(client.link), ReplyStatus::Ok);
}

// Through the line's serial server: a hang_up fault closes the client's connection while it
// waits for the reply, and the link keeps that as the cause; a meter that merely stays
// silent leaves the connection standing and no cause.
TEST(MeterFaultDetails, AHangUpClosesTheSerialServersConnectionUnderTheRead) {
    struct Case {
        const char* kind;
        LineLossCause cause;
    };
    for (const Case& c : {Case{"hang_up", LineLossCause::ServerClosed}, Case{"silence", LineLossCause::None}}) {
        SCOPED_TRACE(c.kind);
        MeterLine line(lineConfigOf(std::string(R"({"meters": [{"modem": "01", "serial": 1, "faults": [
            {"request": "1:2", "kind": ")") + c.kind + R"("}]}]})"));
        ASSERT_TRUE(line.start());
        // The descriptor carries the line's hang-up to the server, which then closes the
        // connection. Without a server the same fault is plain silence, as the table above shows.
        // The server is declared after the line and before the client, so the client goes first
        // and the line last.
        TcpBridge server(line.slavePath(), TcpBridge::Options{.hangUpFd = line.hangUpFd()});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        LineClient client("tcp:127.0.0.1:" + std::to_string(server.port()));
        ASSERT_TRUE(client.opened);
        ASSERT_TRUE(client.signOn("01"));
        EXPECT_EQ(client.command("0:1"), ReplyStatus::Ok);
        EXPECT_FALSE(client.link.lineLoss.lost());

        // Both kinds look the same by status; only the recorded cause tells them apart.
        EXPECT_EQ(client.command("1:2"), ReplyStatus::NoReply);
        EXPECT_EQ(client.link.lineLoss.cause, c.cause);
        // The rule does not match "0:1", so after mere silence it is answered. After a hang-up the
        // client has no connection left to send it on.
        EXPECT_EQ(client.command("0:1"), c.cause == LineLossCause::None ? ReplyStatus::Ok : ReplyStatus::NoReply);
    }
}

TEST(MeterFaultDetails, ASignOnFaultKeepsTheMeterOffTheLine) {
    MeterLine line(lineConfigOf(R"({"meters": [{"modem": "01", "serial": 1, "faults": [
        {"request": "signon", "kind": "silence", "count": 1}]}]})"));
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    // The one silenced sign-on leaves no meter listening. The rule is then used up and the second
    // sign-on works.
    EXPECT_FALSE(client.signOn("01"));
    EXPECT_EQ(client.command("0:1"), ReplyStatus::NoReply);  // not signed on
    EXPECT_TRUE(client.signOn("01"));
    EXPECT_EQ(client.command("0:1"), ReplyStatus::Ok);
}

TEST(MeterFaultDetails, AShortDayLeavesTheClientWithoutItsNextLine) {
    SettableClock clock{localSeconds(2026, 12, 15, 10, 17, 0)};
    MeterLine line(lineConfigOf(R"({"meters": [{"modem": "01", "serial": 1, "faults": [
        {"day": 2, "kind": "short_day", "lines": 20}]}]})"),
                   &clock);
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("01"));
    // Day 2 of the rule counts back from the clock's 15 December, which gives the 13th. The short
    // reply still has a valid checksum and so is Ok here; the missing lines show only when the day
    // is cut into records.
    ASSERT_EQ(client.profileDay(localDate(2026, 12, 13)), ReplyStatus::Ok);
    ExchangeImage buffer;
    CutDay day = cutProfileDay(client.link, client.context(), buffer);
    EXPECT_TRUE(day.protocolError);
    EXPECT_EQ(day.recordCount, 20);
}

TEST(MeterFaultDetails, AClockBlankMeterSendsABlankClockField) {
    MeterLine line(lineConfigOf(R"({"meters": [{"modem": "01", "serial": 1, "clock_blank": true}]})"));
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("01"));
    ASSERT_EQ(client.command("0:1"), ReplyStatus::Ok);
    ReplyContext context = client.context();
    parseMeterInfoReply(context, client.replyText());
    // The blank clock is no failure of the parser: it leaves a mark in the year, which a user of
    // the clock has to look for.
    EXPECT_EQ(client.readout.meterClock.yearSince1900, NoYearMark);
}

}  // namespace
}  // namespace kvelt
