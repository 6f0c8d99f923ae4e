// Failed replies at every step: how often each request is sent, what the poll does when the
// step gives up, and the replies the profile stage reads on or refuses.

#include "common/cp1251.h"
#include "tests/poll/poll_fixture.h"

namespace kvelt::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct RetryCase {
    const char* kind;
    Fault fault;
    int faults;        // replies of that kind spoilt, from the first on
    int requests;      // requests of that kind sent in all
    PollResult result;
    bool clockOnly = false;
};

class PollRetriesTest : public PollTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(PollRetriesTest, StepRetriesAndGivesUpAsItsRuleSays) {
    const RetryCase& c = GetParam();
    meter.clockOffsetSec = -100;  // a clock write is due
    ws->poll.clockOnly = c.clockOnly;
    meter.faults[c.kind] = std::deque<Fault>(c.faults, c.fault);
    read();
    EXPECT_EQ(meter.count(c.kind), c.requests);
    EXPECT_EQ(ws->poll.result, c.result);
    EXPECT_EQ(meter.count("B"), std::string(c.kind) == "B" ? 7 : 1);
    EXPECT_EQ(meter.requestSummary().back(), "B");
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, PollRetriesTest,
    ::testing::Values(
        RetryCase{"1:2", Fault::Silent, 7, 7, PollResult::Success},           // goes on without totals
        RetryCase{"1:2", Fault::Nak, 6, 7, PollResult::Success},
        RetryCase{"0:1", Fault::BadChecksum, 7, 7, PollResult::ChecksumError},
        RetryCase{"0:1", Fault::Nak, 6, 8, PollResult::Success},              // 7 identity, 1 clock
        RetryCase{"2:1", Fault::BadChecksum, 6, 6, PollResult::ChecksumError},
        RetryCase{"2:1", Fault::Silent, 4, 4, PollResult::NoAnswer},          // no bytes: four requests
        RetryCase{"2:1", Fault::Nak, 6, 6, PollResult::NotAccepted},          // short NAKs bring bytes
        RetryCase{"2:1", Fault::Silent, 3, 6, PollResult::Success},           // the fourth is answered
        RetryCase{"1:3", Fault::Nak, 6, 6, PollResult::Success},
        RetryCase{"0:1", Fault::Silent, 5, 5, PollResult::NoAnswer, true},    // clock check
        RetryCase{"0:3", Fault::Silent, 6, 6, PollResult::Success},           // write never confirmed
        RetryCase{"B", Fault::Silent, 7, 7, PollResult::Success}));

class PollFailuresTest : public PollTest {};

TEST_F(PollFailuresTest, TotalsNeverAcceptedKeepTheOldReadingsInTheReadingsRecord) {
    for (double& reading : ws->meter.readings) reading = 9.5;
    meter.faults["1:2"] = std::deque<Fault>(7, Fault::Silent);
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    int32_t tail = ws->profile.exchangeLength - 39;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(recordDouble(tail, j), 9.5);
}

TEST_F(PollFailuresTest, DatedTotalsWithoutDataLeaveOnlyTheReadingsRecord) {
    meter.dayTotalsPresent = false;
    read();
    EXPECT_EQ(ws->profile.contentFlags, ExchangeImage::HasProfile | ExchangeImage::HasReadings);
    EXPECT_EQ(ws->profile.exchangeLength, 27 + 3 * 7 + ws->poll.recordCount * 16 + 39);
}

TEST_F(PollFailuresTest, ClockWriteIsConfirmedByTheMeterTimeWithinFourSeconds) {
    meter.clockOffsetSec = -100;
    meter.clockAnswer = ScriptedMeter::ClockAnswer::Time;
    meter.clockAnswerErrorSec = 4;
    read();
    EXPECT_EQ(meter.count("0:3"), 1);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::Corrected);
    EXPECT_EQ(ws->poll.result, PollResult::Success);

    meter.requests.clear();
    meter.clockOffsetSec = -100;
    meter.clockAnswerErrorSec = 5;
    read();
    // Seven writes, each the same frame, then the failure texts with the clocks.
    EXPECT_EQ(meter.count("0:3"), 7);
    EXPECT_THAT(meter.requestSummary(),
                ::testing::Contains("0:3(2024-06-20,14:47:30)").Times(7));
    EXPECT_EQ(ws->poll.result, PollResult::ClockSetError);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::CorrectionFailed);
    EXPECT_EQ(ws->poll.clockDeviation, 100);
    EXPECT_THAT(logText(), HasSubstr(std::string(
        " Ошибка коррекции времени.\n\r Коррекция времени не проводится.\n\r "
        " Время компьютера\u00A0 - 2024.06.20 14:47:30"
        " Время счетчика\u00A0 - 2024.06.20 14:47:35\n\r"_cp)));
}

TEST_F(PollFailuresTest, ShortFirstPartOfADayIsCompletedByReadingOn) {
    std::string block = meter.profileDay("2024-06-18");
    // Ten bytes, then the rest with the checksum of the rest alone.
    meter.scripted["2:1"] = {{block.substr(0, 10), withTrailer(block.substr(10))}};
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(meter.count("2:1"), 3);
    EXPECT_EQ(ws->profile.dayCount, 3);
    EXPECT_EQ(ws->poll.recordCount, 3 * 48);
}

// A day reply of `total` bytes with a valid checksum: one header line, then padding.
std::string dayReplyOfLength(std::size_t total) {
    std::string block = "\x02(2024-06-18,30) (00000001)(00000002)(00000003)(00000004)";
    block += std::string(total - 3 - block.size() - 1, ' ');
    return withTrailer(block + "\x03");
}

TEST_F(PollFailuresTest, DayRepliesBelowHundredBytesOrWithoutNextLineAreProtocolErrors) {
    for (std::size_t total : {99u, 100u}) {
        meter.requests.clear();
        meter.scripted["2:1"] = {{dayReplyOfLength(total)}};
        read();
        EXPECT_EQ(ws->poll.result, PollResult::ProtocolError);
        EXPECT_THAT(meter.requestSummary(),
                    ElementsAre("sign-on 05", "1:2", "0:1", "2:1(2024-06-18)", "B"));
        EXPECT_EQ(ws->profile.contentFlags, 0);
        // 99 bytes are refused unread; 100 are read until the next line is not found.
        EXPECT_EQ(ws->profile.dayCount, total == 99u ? 0 : 1) << total;
    }
}

TEST_F(PollFailuresTest, ProfileLineWithoutItsBracketedFieldsIsAProtocolError) {
    std::string block = meter.profileDay("2024-06-18");
    // The line after the first three stored lines loses its fields.
    std::size_t line = 0;
    for (int i = 0; i < 4; ++i) line = block.find('\x02', line + 1);
    std::size_t end = block.find('\r', line);
    block.replace(line + 1, end - line - 1, "no fields here");
    meter.scripted["2:1"] = {{withTrailer(block)}};
    read();
    EXPECT_EQ(ws->poll.result, PollResult::ProtocolError);
    EXPECT_THAT(meter.requestSummary(),
                ElementsAre("sign-on 05", "1:2", "0:1", "2:1(2024-06-18)", "B"));
    EXPECT_EQ(ws->poll.recordCount, 3);  // the lines before it
}

// A day of blank lines on a 5-minute meter whose day status is "2E": the position of the
// repeated half-hours of a long day comes back again and again on such a day.
std::string longBlankDay() {
    std::string block = "\x02(2024-06-18,2E) ()()()()\r\n\x02(00000000)(00000000)\r\n";
    for (int i = 0; i < 198; ++i) block += "\x02()()()()\r\n";
    block += "\x02()";
    std::string reply = withTrailer(block);
    reply.back() = 'x';  // the reply ends inside its last line
    return reply;
}

TEST_F(PollFailuresTest, ShortIntervalDaysNeverReachIntoEarlierDaysOrPastTheImage) {
    ws->poll.depth = 45;
    meter.intervalMin = 5;
    meter.clockOffsetSec = 2;
    for (int day = 0; day < 46; ++day) meter.scripted["2:1"].push_back({longBlankDay()});
    std::memset(ws->profile.bytes, 0xEE, 27);
    read();
    const ExchangeImage& profile = ws->profile;
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(profile.dayCount, 46);
    EXPECT_LE(profile.exchangeLength, 60000);
    EXPECT_EQ(profile.exchangeLength,
              27 + 7 * profile.dayCount + 16 * ws->poll.recordCount + 39 + 39);
    // The header space and every day's header stay where they were written.
    EXPECT_EQ(std::vector<int>(profile.bytes, profile.bytes + 27), std::vector<int>(27, 0xEE));
    std::size_t offset = 27;
    int days = 0;
    while (offset < static_cast<std::size_t>(profile.exchangeLength) - 78 &&
           stamp(offset) == std::vector<int>{0x20, 0x24, 0x06, 0x18, 0, 0, 0}) {
        ++days;
        offset += 7 + 16 * (ws->poll.recordCount / 46);
    }
    EXPECT_EQ(days, 46);
    EXPECT_EQ(stamp(profile.exchangeLength - 39),
              (std::vector<int>{0x20, 0x24, 0x06, 0x20, 0x14, 0x47, 0x32}));
}

}  // namespace
}  // namespace kvelt::test
