/*
 * Runs the real client link against a simulated line of meters and checks the whole conversation:
 * sign-on, readings, clock writes, profile days, noise, logging and pacing. Most tests share a
 * fixture with three differently configured meters and a clock that stands still, so expected
 * times and blank intervals can be worked out exactly. A client signs on to one meter, sends
 * requests and parses the replies into its own meter and readout, which the tests compare with the
 * configuration. The line's log tells what the meters received, including requests that went
 * unanswered.
 */
#include "sim/meter_line.h"

#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "common/exchange_image.h"
#include "files/file_test_support.h"
#include "link/value_codecs.h"
#include "sim/civil_date.h"
#include "sim/profile_day.h"
#include "tests/sim/line_client.h"
#include "tests/sim/profile_day_cutter.h"
#include "tests/sim/sim_fixtures.h"

namespace kvelt {
namespace {

using namespace kvelt::test;

// Each meter covers other forms of input. Meter 03 has totals as energies and one blank dated
// total, 12 has raw hexadecimal totals and its own answer to a clock write, and 27 has a profile
// with two clock-change days and two explicit slots. The plain day numbers count back from the
// line's today.
constexpr const char* ThreeMeters = R"({"meters": [
  {"modem": "03", "serial": 1234, "version": "V2.1.4", "clock_offset_s": -95,
   "totals": [48213.5, 120.25, 15044.75, 8.5],
   "day_totals": {"day": 1, "values": [48190.0, null, 15037.5, 8.5]}},
  {"modem": "12", "serial": 555, "version": "V1.0.7", "clock_offset_s": 40,
   "totals": ["1A2B3C4D5", "0", "4C4B4000", "FFFFFFFFFFFFFFFF"], "day_totals": "no data",
   "clock_write_reply": {"clock_offset_s": 10}},
  {"modem": "27", "serial": 7890, "interval_min": 30,
   "profile": {"summer_days": [3], "winter_days": [7],
               "days": [{"day": 1, "slots": [[1, 2, 3, 4], null]}]}}
]})";

// The line's clock stands still at 2026-12-15 10:17:00 local time.
class ThreeMetersLine : public ::testing::Test {
protected:
    // A fatal failure here keeps the test's body from running, so no test talks to a line that did
    // not start.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(line.start(&error)) << error;
    }

    // Declared before the line, which is given its address: the clock is built first and destroyed
    // last.
    SettableClock clock{localSeconds(2026, 12, 15, 10, 17, 0)};
    MeterLine line{lineConfigOf(ThreeMeters), &clock};
};

TEST_F(ThreeMetersLine, OnlyTheMeterWithTheSignedOnNumberAnswers) {
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.opened);

    // "3" must not be taken for "03", nor "123" for a longer form of "12". The count of 0 shows
    // that not one byte came back.
    for (const char* absent : {"05", "30", "3", "123"}) {
        EXPECT_FALSE(client.signOn(absent)) << absent;
        EXPECT_EQ(client.link.receivedCount, 0u) << absent;
    }
    // Nobody is signed on after a sign-on to an absent number: requests go unanswered.
    EXPECT_EQ(client.command("0:1"), ReplyStatus::NoReply);

    for (const char* present : {"03", "12", "27"}) {
        ASSERT_TRUE(client.signOn(present)) << present;
        EXPECT_EQ(client.signOnReply, "/" + std::string(present) + "\r\n");
        ASSERT_EQ(client.command("0:1"), ReplyStatus::Ok) << present;
        ReplyContext context = client.context();
        parseMeterInfoReply(context, client.replyText());
        EXPECT_EQ(client.meter.serialNumber, std::string(present) == "03"   ? 1234
                                             : std::string(present) == "12" ? 555
                                                                            : 7890);
    }
    // A break ends the session: the next request goes unanswered until a new sign-on.
    EXPECT_EQ(client.breakRequest(), ReplyStatus::Ok);
    // The acknowledgement is followed by one closing byte, so it is the last but one.
    EXPECT_EQ(client.link.replyBuffer[client.link.receivedCount - 2], Ack);
    EXPECT_EQ(client.command("1:2"), ReplyStatus::NoReply);

    // Four absent and three present numbers make seven: the log counts a sign-on even when no
    // meter answers it. Likewise the one Totals request is the "1:2" sent after the break, which
    // got no reply.
    EXPECT_EQ(line.log().countRequests(RequestKind::SignOn), 7);
    EXPECT_EQ(line.log().countRequests(RequestKind::Identity, "27"), 1);
    EXPECT_EQ(line.log().countRequests(RequestKind::Totals), 1);
}

TEST_F(ThreeMetersLine, RepliesPassTheChecksumAndCarryTheConfiguredValues) {
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("03"));

    ASSERT_EQ(client.command("0:1"), ReplyStatus::Ok);
    // The same context serves the later replies too. What the parsers store through it is read
    // back from client.meter and client.readout.
    ReplyContext context = client.context();
    parseMeterInfoReply(context, client.replyText());
    EXPECT_EQ(client.meter.serialNumber, 1234);
    // The configured "V2.1.4" loses its V on the way.
    EXPECT_STREQ(client.readout.softwareVersion, "2.1.4");
    EXPECT_EQ(client.readout.meterClockTime, clock.now() - 95);
    // Meter 03 configures no interval, so this is the default.
    EXPECT_EQ(client.readout.profileIntervalMin, 30);

    ASSERT_EQ(client.command("1:2"), ReplyStatus::Ok);
    parseEnergyReply(context, client.replyText());
    const double kwh[4] = {48213.5, 120.25, 15044.75, 8.5};
    // A total travels as a whole number of raw units, so it comes back close to the configured
    // value and not exactly equal.
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(client.meter.readings[j], kwh[j], 1e-4) << j;

    ASSERT_EQ(client.command("1:3"), ReplyStatus::Ok);
    ReplyTotals totals;
    ASSERT_TRUE(parseDayEnergyReply(context, client.replyText(), totals));
    const BrokenTime& dated = context.parsedTime;  // one day ago, 00:00:00
    // Years count from 1900 and months from 0, hence the additions.
    EXPECT_EQ(dated.yearSince1900 + 1900, 2026);
    EXPECT_EQ(dated.month + 1, 12);
    EXPECT_EQ(dated.dayOfMonth, 14);
    EXPECT_EQ(dated.hour + dated.minute + dated.second, 0);
    // Must stop the test on failure, since both values are dereferenced below.
    ASSERT_TRUE(totals[0] && totals[2]);
    EXPECT_NEAR(*totals[0], 48190.0, 1e-4);
    EXPECT_FALSE(totals[1]);  // blank field
    EXPECT_NEAR(*totals[2], 15037.5, 1e-4);

    // Raw hexadecimal totals go out as written; "no data" dated totals are absent.
    ASSERT_TRUE(client.signOn("12"));
    ASSERT_EQ(client.command("1:2"), ReplyStatus::Ok);
    parseEnergyReply(context, client.replyText());
    EXPECT_DOUBLE_EQ(client.meter.readings[0],
                     0x1A2B3C4D5LL * double{client.readout.activeFactor} * 0.0005);
    // Sixteen F digits are -1 as a signed 64-bit number, so the reading is one raw unit below
    // zero.
    EXPECT_DOUBLE_EQ(client.meter.readings[3], -1.0 * double{client.readout.reactiveFactor} * 0.0005);
    ASSERT_EQ(client.command("1:3"), ReplyStatus::Ok);
    // A reply without dated totals still passes the checksum; only the parser's result tells that
    // there are none.
    EXPECT_FALSE(parseDayEnergyReply(context, client.replyText(), totals));
}

TEST_F(ThreeMetersLine, AClockWriteMovesTheMeterClock) {
    LineClient client(line.slavePath());
    ReplyContext context = client.context();
    // One hour ahead of the line's clock, as the broken-down local time that the request carries.
    BrokenTime target = client.clock.toLocal(clock.now() + 3600);

    ASSERT_TRUE(client.signOn("03"));
    ASSERT_EQ(client.clockWrite(target), ReplyStatus::Ok);
    EXPECT_EQ(client.reply(), "\x06\r");
    // The write replaces the configured offset of -95 and does not add to it: 3600, not 3505.
    EXPECT_EQ(line.clockOffsetSec("03"), 3600);
    ASSERT_EQ(client.command("0:1"), ReplyStatus::Ok);
    parseMeterInfoReply(context, client.replyText());
    EXPECT_EQ(client.readout.meterClockTime, clock.now() + 3600);

    // Meter 12 answers with its new clock, ten seconds off as configured.
    ASSERT_TRUE(client.signOn("12"));
    ASSERT_EQ(client.clockWrite(target), ReplyStatus::Ok);
    int32_t reported = 0;
    ASSERT_TRUE(parseClockReply(context, client.replyText(), reported));
    // The ten seconds count from the time just written. The offset of 40 that meter 12 started
    // with no longer matters.
    EXPECT_EQ(reported, clock.now() + 3600 + 10);
}

// The slot values the client should store for meter 27 on a past day.
std::array<float, 4> expectedSlot(const MeterReadout& readout, int32_t dayNumber, int32_t slot) {
    // Computes a slot without asking the line: the generator is seeded with the meter's serial
    // number, 7890, and the raw fields are scaled with the factors the client holds. It fits only
    // slots that have no explicit values in the configuration.
    ProfileGenerator generator;
    generator.seed = 7890;
    FourFields fields = generatedSlot(generator, dayNumber, slot);
    std::array<float, 4> values{};
    for (int j = 0; j < 4; ++j)
        values[j] = profileValue(static_cast<int32_t>(fields[j].raw), channelFactor(readout, j));
    return values;
}

TEST_F(ThreeMetersLine, ProfileDaysOfEachStatusGiveTheirNumberOfRecords) {
    struct Case {
        int day;            // of December 2026
        const char* status;
        char dayStatus;
        int32_t records;
    };
    // The status in the reply is the character's code in hexadecimal: 30 is '0', 32 is '2' and 2E
    // is '.'. Days 8 and 12 are the 15th less the 7 of winter_days and the 3 of summer_days. An
    // hour is two half-hour records, so 48 becomes 50 or 46.
    const Case cases[] = {
        {13, "30", '0', 48},  // an ordinary day
        {8, "32", '2', 50},   // the clock went back: the repeated hour comes last
        {12, "2E", '.', 46},  // the clock went forward: two stand-in lines passed over
    };
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("27"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ASSERT_EQ(client.profileDay(localDate(2026, 12, c.day)), ReplyStatus::Ok);
        EXPECT_NE(client.reply().find(std::string(",") + c.status + ")"), std::string::npos);
        ExchangeImage buffer;
        CutDay day = cutProfileDay(client.link, client.context(), buffer);
        EXPECT_FALSE(day.protocolError);
        EXPECT_TRUE(day.complete);
        EXPECT_EQ(day.dayStatus, c.dayStatus);
        ASSERT_EQ(day.recordCount, c.records);
        // Dates are stored with one decimal digit in each half byte. Day 13 gives 1 × 16 + 3 =
        // 0x13, so the first record is stamped 20 26 12 13 and midnight follows as zeros.
        const uint8_t stamp[7] = {0x20, 0x26, 0x12, static_cast<uint8_t>(c.day / 10 * 16 + c.day % 10), 0, 0, 0};
        EXPECT_EQ(std::memcmp(buffer.bytes + ExchangeImage::HeaderSize, stamp, 7), 0);
        int32_t dayNumber = dayNumberOf(CivilDate{2026, 12, c.day});
        // Record r must be slot r on all three days. On the 50-record day the slot numbers simply
        // run on to 49.
        for (int32_t r = 0; r < c.records; ++r)
            ASSERT_EQ(day.records[r], expectedSlot(client.readout, dayNumber, r)) << "record " << r;
    }
}

TEST_F(ThreeMetersLine, TodaysProfileHasBlankFutureIntervalsAndExplicitValues) {
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("27"));

    // 10:17: twenty half-hours are complete, the other 28 are blank.
    ASSERT_EQ(client.profileDay(localDate(2026, 12, 15)), ReplyStatus::Ok);
    ExchangeImage buffer;
    CutDay today = cutProfileDay(client.link, client.context(), buffer);
    ASSERT_EQ(today.recordCount, 48);
    // Blank intervals are still sent as lines, so the day counts as complete although it is not
    // over.
    EXPECT_TRUE(today.complete);
    for (int32_t r = 0; r < 48; ++r)
        EXPECT_EQ(today.records[r][0] == -1.0f, r >= 20) << "record " << r;
    // Slot 19, from 9:30 to 10:00, is the last with values. A record's time is thus the end of its
    // interval, and blank records do not move it.
    EXPECT_EQ(today.lastRecordTime, localSeconds(2026, 12, 15, 10, 0, 0));

    // Yesterday has explicit values in its first two slots (the second blank).
    ASSERT_EQ(client.profileDay(localDate(2026, 12, 14)), ReplyStatus::Ok);
    CutDay yesterday = cutProfileDay(client.link, client.context(), buffer);
    ASSERT_EQ(yesterday.recordCount, 48);
    std::array<float, 4> first{};
    // The configured slot [1, 2, 3, 4] holds raw values, so channel j starts from j + 1.
    for (int j = 0; j < 4; ++j) first[j] = profileValue(j + 1, channelFactor(client.readout, j));
    EXPECT_EQ(yesterday.records[0], first);
    // A null in place of a whole slot blanks all four channels.
    EXPECT_EQ(yesterday.records[1], (std::array<float, 4>{-1.0f, -1.0f, -1.0f, -1.0f}));
    // The configuration names only two slots; from the third on the generated values apply again.
    EXPECT_EQ(yesterday.records[2],
              expectedSlot(client.readout, dayNumberOf(CivilDate{2026, 12, 14}), 2));

    // A day after the meter's today is all blank.
    ASSERT_EQ(client.profileDay(localDate(2026, 12, 16)), ReplyStatus::Ok);
    CutDay tomorrow = cutProfileDay(client.link, client.context(), buffer);
    ASSERT_EQ(tomorrow.recordCount, 48);
    EXPECT_EQ(tomorrow.records[0][0], -1.0f);
}

TEST_F(ThreeMetersLine, SuccessiveClientSessionsFindAQuietLine) {
    {
        // A client that leaves in the middle of a long reply.
        LineClient first(line.slavePath());
        ASSERT_TRUE(first.signOn("27"));
        // Sent by hand because profileDay would ask for the whole reply. The two counters are
        // reset as the client's own methods do, so the reply lands at the start of the buffer.
        buildProfileRequest(first.link, localDate(2026, 12, 13));
        first.link.receivedCount = 0;
        first.link.blockStart = 0;
        exchangeFrame(first.link, true, 5);  // reads only the first bytes
    }
    // The line throws away what the client left unread once it sees the device closed;
    // the next client comes a moment later, as an operator would.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Anything left over from the first client would stand before "/03" in the sign-on reply. Each
    // client closes the device at the end of its round, so every session also starts on a newly
    // opened one.
    for (int session = 0; session < 3; ++session) {
        LineClient client(line.slavePath());
        ASSERT_TRUE(client.opened) << session;
        ASSERT_TRUE(client.signOn("03")) << session << ": " << client.signOnReply;
        EXPECT_EQ(client.signOnReply, "/03\r\n") << session;
        EXPECT_EQ(client.breakRequest(), ReplyStatus::Ok) << session;
    }
}

TEST_F(ThreeMetersLine, GarbageIsIgnoredAndBadFramesAreRefused) {
    LineClient client(line.slavePath());
    // Bytes of every value, a sign-on without its end, frames without their ends.
    std::string garbage = "/?0" + std::string(200, '7') + "\x01R\x02" + std::string(150, 'x');
    // A fixed start value gives the same bytes in every run, so a failure can be repeated. The
    // unsigned arithmetic wraps around by definition.
    uint32_t state = 12345;
    for (int i = 0; i < 3000; ++i) {
        state = state * 1103515245u + 12345u;
        char byte = static_cast<char>(state >> 16);
        garbage += byte == '/' ? 'q' : byte;  // no sign-on can complete
    }
    ASSERT_EQ(client.link.port->write(reinterpret_cast<const uint8_t*>(garbage.data()),
                                      garbage.size()),
              static_cast<long>(garbage.size()));
    client.link.receivedCount = 0;
    // With no request to send, the exchange only listens.
    client.link.requestLength = 0;
    exchangeFrame(client.link, false, 200);
    EXPECT_EQ(client.link.receivedCount, 0u);  // nobody was signed on: silence

    // The noise must not have left the line stuck inside a half-read frame: the very next sign-on
    // has to work.
    ASSERT_TRUE(client.signOn("12"));
    EXPECT_EQ(client.command("1:2"), ReplyStatus::Ok);
    // A frame with a wrong checksum and a command no meter knows are refused with NAK.
    const std::string wrongSum = "\x01R\x02" "1:2\x03" "00\r";
    client.link.receivedCount = 0;
    std::memcpy(client.link.requestFrame, wrongSum.data(), wrongSum.size());
    client.link.requestLength = static_cast<int32_t>(wrongSum.size());
    exchangeFrame(client.link, false, 200);
    EXPECT_EQ(classifyReply(client.link), ReplyStatus::RequestRejected);
    EXPECT_EQ(client.command("9:9"), ReplyStatus::RequestRejected);
    // Just one: the "9:9" frame had a correct checksum and was refused for its command.
    EXPECT_EQ(line.log().countRequests(RequestKind::BadChecksum, "12"), 1);
    EXPECT_TRUE(line.running());
}

TEST(MeterLineLog, KeepsEveryByteBothWaysAndWritesTheFile) {
    test::TempFolder folder;
    std::string path = folder / "log.txt";
    MeterLine line(lineConfigOf(R"({"meters": [{"modem": "07", "serial": 7}]})"));
    // Opened before the line starts, so that the file begins with the first sign-on.
    ASSERT_TRUE(line.log().openFile(path));
    ASSERT_TRUE(line.start());
    std::string sent, received;
    {
        LineClient client(line.slavePath());
        ASSERT_TRUE(client.signOn("07"));
        received += client.signOnReply;
        ASSERT_EQ(client.command("1:2"), ReplyStatus::Ok);
        received += client.reply();
        // The checksum is the sum of the bytes from R to \x03, in hexadecimal: 52 + 02 + 31 + 3A +
        // 32 + 03 = F4.
        sent = "/?07\r\x01R\x02" "1:2\x03" "F4\r";
    }
    // Stopped first, so that the log no longer changes while it is read.
    line.stop();
    // Indexed by direction: toMeters is false for replies, 0, and true for requests, 1. Joining
    // the entries makes the comparison independent of how the bytes were split up.
    std::string logged[2];
    for (const LineBytes& entry : line.log().bytes()) logged[entry.toMeters] += entry.bytes;
    EXPECT_EQ(logged[1], sent);
    EXPECT_EQ(logged[0], received);
    EXPECT_EQ(line.log().byteCount(true), sent.size());

    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char text[256] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    // The first line of the file is the sign-on. The carriage return has no printable form and
    // appears as a dot.
    EXPECT_NE(std::strstr(text, "-> 2F 3F 30 37 0D  |/?07.|"), nullptr) << text;
}

TEST(MeterLinePacing, RepliesTakeTheirLineTimeWithoutGapsTheClientWouldCut) {
    MeterLine line(lineConfigOf(R"({"baud": 9600, "pace": true,
                                    "meters": [{"modem": "07", "serial": 7}]})"));
    ASSERT_TRUE(line.start());
    LineClient client(line.slavePath());
    ASSERT_TRUE(client.signOn("07"));
    ASSERT_EQ(client.command("1:2"), ReplyStatus::Ok);  // one read: no gap above 15 ms
    // Also keeps the subtraction of 3 from the unsigned count below from wrapping around.
    ASSERT_GT(client.link.receivedCount, 70u);

    int64_t requestAt = -1, firstReplyAt = -1, lastReplyAt = -1;
    for (const LineBytes& entry : line.log().bytes()) {
        if (entry.toMeters) {
            // Each entry towards the meters starts the search for the first reply again, so the
            // sign-on's times are dropped and those of "1:2" remain.
            requestAt = entry.timeNs;  // the last request is the "1:2"
            firstReplyAt = -1;
        } else {
            if (firstReplyAt < 0) firstReplyAt = entry.timeNs;
            lastReplyAt = entry.timeNs;
        }
    }
    // 10 bits a byte at 9600 Bd: the ten request bytes take 10.4 ms and the reply's
    // bytes after its first about a millisecond each; the margins are generous.
    EXPECT_GE(firstReplyAt - requestAt, 8'000'000);
    // For a reply of 77 bytes this asks for 74 × 1,041,666 ns × 0.8, about 61.7 ms, where the line
    // needs about 79 ms.
    EXPECT_GE(lastReplyAt - firstReplyAt,
              static_cast<int64_t>(client.link.receivedCount - 3) * 1'041'666 * 8 / 10);
}

}  // namespace
}  // namespace kvelt
