// Polls that end early or take another road: no answer, wrong meter, blank clock, the
// clock-only read and the scan probe.

#include "common/cp1251.h"
#include "tests/poll/poll_fixture.h"

namespace kvelt::test {
namespace {

using ::testing::ElementsAre;

using PollModesTest = PollTest;

TEST_F(PollModesTest, AMeterThatNeverAnswersGetsSixSignOnsAndNoClose) {
    meter.modemNumber = "07";  // nobody at 05
    ws->logText.assign("kept");
    read();
    EXPECT_EQ(meter.requests, std::vector<std::string>(6, "/?05\r"));
    EXPECT_EQ(ws->poll.result, PollResult::NoAnswer);
    // Only the end of the poll moves the bar: no sign-on reply held a byte.
    EXPECT_EQ(window.steps.size(), 1u);
    EXPECT_TRUE(window.disabled);
}

TEST_F(PollModesTest, SignOnRepliesThatDoNotNameTheModemNumberAreFailedAttempts) {
    // Too short, no "/", a longer number, then the meter itself.
    meter.scripted["sign-on"] = {{"/0"}, {"05\r\n"}, {"/055\r\n"}, {"xx/05\r\n"}};
    read();
    EXPECT_EQ(meter.count("sign-on"), 4);
    EXPECT_EQ(ws->poll.result, PollResult::Success);
}

TEST_F(PollModesTest, SingleDigitModemNumberIsSignedOnWithALeadingZero) {
    std::strcpy(ws->meter.modemNumber, "5");
    read();
    EXPECT_EQ(meter.requests[0], "/?05\r");
    EXPECT_EQ(ws->poll.result, PollResult::Success);
}

TEST_F(PollModesTest, SerialMismatchIsShownAndThePollClosesWithoutProfile) {
    meter.serialNumber = 123;
    window.expectedSerial = "0123";  // texts are compared, not numbers
    read();
    EXPECT_THAT(meter.requestSummary(), ElementsAre("sign-on 05", "1:2", "0:1", "B"));
    EXPECT_EQ(ws->poll.result, PollResult::SerialMismatch);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0],
              std::string("Несоответствие модемного номера и серийного.На линии счетчик - 123"_cp));
    EXPECT_EQ(ws->profile.contentFlags, 0);
    EXPECT_EQ(ws->meter.serialNumber, 123);
}

TEST_F(PollModesTest, BlankMeterClockEndsThePollWithClockLost) {
    meter.blankClock = true;
    read();
    EXPECT_THAT(meter.requestSummary(), ElementsAre("sign-on 05", "1:2", "0:1", "B"));
    EXPECT_EQ(ws->poll.result, PollResult::ClockLost);
    EXPECT_EQ(logText(), std::string("Открыт сеанс связи с ЖМТ N - 123456\n\r"_cp));
}

TEST_F(PollModesTest, ClockOnlyReadChecksAndSetsTheClockAlone) {
    ws->poll.clockOnly = 1;
    meter.clockOffsetSec = 60;  // the meter is a minute fast: moved back at 14:48:30
    window.expectedSerial = "something else";  // not compared in this mode
    read();
    EXPECT_THAT(meter.requestSummary(),
                ElementsAre("sign-on 05", "0:1", "0:3(2024-06-20,14:47:30)", "B"));
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::Corrected);
    EXPECT_EQ(ws->poll.clockDeviation, 0);
    EXPECT_EQ(ws->poll.progressStep, 25);
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(logText(), std::string(" Номер счетчика - 123456\n\r"
                                     " Проведена коррекция времени с 2024.06.20 14:48:30"
                                     " на 2024.06.20 14:47:30\n\r\n\r"_cp));
}

TEST_F(PollModesTest, ScanProbeSignsOnReadsTheIdentityAndCloses) {
    ws->logText.assign("untouched");
    ws->meter.serialNumber = 0;
    window.expectedSerial = "other";
    scan();
    EXPECT_THAT(meter.requestSummary(), ElementsAre("sign-on 05", "0:1", "B"));
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->meter.serialNumber, 123456);
    EXPECT_EQ(logText(), "untouched");
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(window.rangeQueries, 0);
    EXPECT_TRUE(window.steps.empty());
    EXPECT_TRUE(window.positions.empty());
    EXPECT_FALSE(window.disabled);

    // The next probe on an empty modem number fails without touching the result of others.
    meter.requests.clear();
    std::strcpy(ws->meter.modemNumber, "06");
    scan();
    EXPECT_EQ(meter.count("sign-on"), 6);
    EXPECT_EQ(ws->poll.result, PollResult::NoAnswer);
}

TEST_F(PollModesTest, ZeroProfileIntervalIsReadAsHalfHours) {
    meter.intervalMin = 0;
    read();
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->poll.profileIntervalMin, 30);
    EXPECT_EQ(ws->profile.dayCount, 3);
}

}  // namespace
}  // namespace kvelt::test
