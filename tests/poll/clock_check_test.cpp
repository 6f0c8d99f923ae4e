// The clock check: the decision as a table of cases, and the stage's requests and texts.

#include "common/cp1251.h"
#include "poll/clock_decision.h"
#include "tests/poll/poll_fixture.h"

namespace kvelt::test {
namespace {

// One row of the rule table. Deviation is computer time minus meter time in seconds, so a positive
// value means the meter is slow and has to move forward.
struct DecisionCase {
    int32_t deviation;
    int32_t meterMinute;
    int32_t hour;
    int32_t allowed, minSec, maxSec;
    bool sync;
    // The outcome stays NoCorrection even in rows that ask for a write; the write flag is what
    // tells the two apart.
    ClockOutcome outcome;
    bool write;
    int32_t correction;    // D' when written
    int32_t waitMinutes;
    // The maximum left in the input after the call, because the decision may lower it in place.
    int32_t maxAfter;
};

// The boundary rows follow from whole minutes. Moving forward 300 s at minute 24 reaches 29, so
// the write is held back and the wait is 30 - 24 = 6. Moving back 300 s at minute 35 waits until
// 36, which is 1 minute. Limiting comes first: 900 s cut to 600 is 10 minutes, so minute 20 is
// already past 29 - 10 = 19 and waits 10.
TEST(ClockDecision, FollowsTheRulesInTheirOrder) {
    const DecisionCase cases[] = {
        // Forbidden: not allowed, or outside 04:00..22:59.
        {300, 10, 14, 0, 5, 1200, false, ClockOutcome::Forbidden, false, 0, 0, 1200},
        {300, 10, 23, 1, 5, 1200, false, ClockOutcome::Forbidden, false, 0, 0, 1200},
        {300, 10, 3, 1, 5, 1200, false, ClockOutcome::Forbidden, false, 0, 0, 1200},
        {300, 10, 4, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, 300, 0, 1200},
        {300, 10, 22, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, 300, 0, 1200},
        // Forward by 5 minutes: boundary at 29 - 5 and 59 - 5.
        {300, 24, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, 300, 6, 1200},
        {300, 23, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, 300, 0, 1200},
        {300, 53, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, 300, 0, 1200},
        {300, 54, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, 300, 6, 1200},
        {300, 29, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, 300, 1, 1200},
        // Back by 5 minutes: not in the first 6 minutes of a half-hour, nor at :30.
        {-300, 6, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, -300, 0, 1200},
        {-300, 7, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, -300, 0, 1200},
        {-300, 30, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, -300, 6, 1200},
        {-300, 35, 14, 1, 5, 1200, false, ClockOutcome::AtBoundary, false, -300, 1, 1200},
        {-300, 36, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, -300, 0, 1200},
        // Limited to the maximum, then the boundary rule on the limited correction.
        {900, 5, 14, 1, 5, 600, false, ClockOutcome::NoCorrection, true, 600, 0, 600},
        {900, 20, 14, 1, 5, 600, false, ClockOutcome::AtBoundary, false, 600, 10, 600},
        {-900, 20, 14, 1, 5, 600, false, ClockOutcome::NoCorrection, true, -600, 0, 600},
        // Synchronisation beyond 1200 s writes the computer time at any minute.
        {1260, 28, 14, 1, 5, 600, true, ClockOutcome::NoCorrection, true, 1260, 0, 600},
        {-1500, 0, 14, 1, 5, 600, true, ClockOutcome::NoCorrection, true, -1500, 0, 600},
        {900, 5, 14, 1, 5, 600, true, ClockOutcome::NoCorrection, true, 600, 0, 600},
        // A maximum above 1200 is lowered when it limits.
        {1600, 5, 14, 1, 5, 1500, false, ClockOutcome::NoCorrection, true, 1200, 0, 1200},
        {1400, 5, 14, 1, 5, 1500, false, ClockOutcome::NoCorrection, true, 1400, 0, 1500},
        // A maximum of 0 or below allows no correction; it stays as typed.
        {-300, 10, 14, 1, 5, -600, false, ClockOutcome::NoCorrection, false, 0, 0, -600},
        {300, 10, 14, 1, 5, -600, false, ClockOutcome::NoCorrection, false, 0, 0, -600},
        {300, 10, 14, 1, 2, 0, false, ClockOutcome::NoCorrection, false, 0, 0, 0},
        {-1500, 10, 14, 1, 5, -600, true, ClockOutcome::NoCorrection, true, -1500, 0, -600},
        // Below the minimum, also when the maximum is below the minimum.
        {4, 10, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, false, 4, 0, 1200},
        {100, 10, 14, 1, 5, 3, false, ClockOutcome::NoCorrection, false, 3, 0, 3},
        {-5, 10, 14, 1, 5, 1200, false, ClockOutcome::NoCorrection, true, -5, 0, 1200},
    };
    for (const DecisionCase& c : cases) {
        // A new input for each row, since the call can change its maximum and one row must not
        // affect the next.
        ClockCheckInput input;
        input.deviation = c.deviation;
        input.meterMinute = c.meterMinute;
        input.computerHour = c.hour;
        input.correctionAllowed = c.allowed;
        input.minCorrectionSec = c.minSec;
        input.maxCorrectionSec = c.maxSec;
        input.syncMode = c.sync;
        ClockDecision d = decideClockCorrection(input);
        std::string label = "D " + std::to_string(c.deviation) + " minute " +
                            std::to_string(c.meterMinute) + " hour " + std::to_string(c.hour);
        EXPECT_EQ(d.outcome, c.outcome) << label;
        EXPECT_EQ(d.write, c.write) << label;
        // A forbidden decision promises nothing about the correction, so the 0 in those rows is
        // only a filler.
        if (c.outcome != ClockOutcome::Forbidden) {
            EXPECT_EQ(d.correction, c.correction) << label;
        }
        EXPECT_EQ(d.waitMinutes, c.waitMinutes) << label;
        // 1600 s against a maximum of 1500 is limited, which lowers the maximum to 1200. 1400 s
        // fits under 1500, so that maximum stays as it was.
        EXPECT_EQ(input.maxCorrectionSec, c.maxAfter) << label;
    }
}

struct ClockStageCase {
    int hour, minute, second;  // computer time on 2024-06-20
    // Seconds the meter runs ahead of the computer; the deviation has the opposite sign, so -100
    // here is a deviation of 100.
    int32_t meterOffset;
    int32_t allowed, maxSec;
    bool sync;
    const char* write;         // the clock write request, or nullptr
    std::string_view texts;    // after the meter-number line
    // The deviation left when the poll ends: 0 after a full correction, the remainder after a
    // limited one, and the measured value when nothing was written.
    int32_t deviation;
};

// PollTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ClockStageTest : public PollTest, public ::testing::WithParamInterface<ClockStageCase> {};

TEST_P(ClockStageTest, ClockOnlyReadWritesAndReportsAsDecided) {
    const ClockStageCase& c = GetParam();
    // Replaces the 14:47:30 from SetUp. The meter's time follows from this clock and its offset,
    // so both are set before the poll starts.
    setComputerTime(2024, 6, 20, c.hour, c.minute, c.second);
    meter.clockOffsetSec = c.meterOffset;
    ws->settings.correctionAllowed = c.allowed;
    ws->settings.maxCorrectionSec = c.maxSec;
    // Leaves sign-on, identity, an optional clock write and the break as the whole exchange, with
    // no totals or profile requests.
    ws->poll.clockOnly = 1;
    ws->poll.syncMode = c.sync;
    read();
    std::vector<std::string> expected = {"sign-on 05", "0:1"};
    // A null write means the poll must go straight from the identity request to the break.
    if (c.write) expected.push_back(c.write);
    expected.push_back("B");
    EXPECT_EQ(meter.requestSummary(), expected);
    EXPECT_EQ(logText(), std::string(" Номер счетчика - 123456\n\r"_cp) + std::string(c.texts));
    EXPECT_EQ(ws->poll.clockDeviation, c.deviation);
    EXPECT_EQ(ws->poll.result, PollResult::Success);
}

// Computer times and offsets are chosen to reach different rules. At 14:20:00 with offset -900 the
// meter shows 14:05:00; the maximum of 600 allows 14:15:00 to be written and leaves 300. At
// 14:01:00 with offset 300 the meter stands at minute 6, for which the decision table gives a wait
// of 0, while the text names 1 minute. With synchronisation on, 1260 s is beyond 1200, so the full
// computer time is written.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ClockStageTest,
    ::testing::Values(
        ClockStageCase{14, 47, 30, -100, 0, 1200, false, nullptr,
                       " Коррекция запрещена.\n\r Коррекция времени не проводится.\n\r "
                       " Время компьютера\u00A0 - 2024.06.20 14:47:30"
                       " Время счетчика\u00A0 - 2024.06.20 14:45:50\n\r"_cp, 100},
        ClockStageCase{23, 0, 0, -100, 1, 1200, false, nullptr,
                       " Коррекция запрещена.\n\r Коррекция времени не проводится.\n\r "
                       " Время компьютера\u00A0 - 2024.06.20 23:00:00"
                       " Время счетчика\u00A0 - 2024.06.20 22:58:20\n\r"_cp, 100},
        ClockStageCase{4, 10, 0, -100, 1, 1200, false, "0:3(2024-06-20,04:10:00)",
                       " Проведена коррекция времени с 2024.06.20 04:08:20"
                       " на 2024.06.20 04:10:00\n\r\n\r"_cp, 0},
        ClockStageCase{14, 1, 0, 300, 1, 1200, false, nullptr,
                       " Граница диапазона. Для проведения коррекции времени повторите запуск"
                       " задания через 1 минут.\n\r"
                       " Время компьютера\u00A0 - 2024.06.20 14:01:00"
                       " Время счетчика\u00A0 - 2024.06.20 14:06:00\n\r"_cp, -300},
        ClockStageCase{14, 47, 30, -1260, 1, 1200, true, "0:3(2024-06-20,14:47:30)",
                       "Режим синхронизации времени \n\r"
                       " Проведена коррекция времени с 2024.06.20 14:26:30"
                       " на 2024.06.20 14:47:30\n\r\n\r"_cp, 0},
        ClockStageCase{14, 20, 0, -900, 1, 600, false, "0:3(2024-06-20,14:15:00)",
                       " Проведена коррекция времени с 2024.06.20 14:05:00"
                       " на 2024.06.20 14:15:00\n\r\n\r"_cp, 300},
        ClockStageCase{14, 47, 30, -2, 1, 1200, false, nullptr,
                       " Коррекция времени не проводится.\n\r "
                       " Время компьютера\u00A0 - 2024.06.20 14:47:30"
                       " Время счетчика\u00A0 - 2024.06.20 14:47:28\n\r"_cp, 2}));

// The lowered maximum has to reach the workspace settings, not just the decision's own input, and
// it does so even though no time is written.
TEST_F(PollTest, MaximumAboveTheLimitIsLoweredForGoodByTheClockCheck) {
    ws->settings.maxCorrectionSec = 1500;
    meter.clockOffsetSec = -1600;  // 14:20:50, minute 20: the limited move crosses :30
    read();
    EXPECT_EQ(ws->settings.maxCorrectionSec, 1200);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::AtBoundary);
    // 1600 s is limited to 1200 s, or 20 minutes. Minute 20 is past 29 - 20 = 9, so the write
    // waits 30 - 20 = 10 minutes.
    EXPECT_EQ(ws->poll.waitMinutes, 10);
    // With nothing written, the full measured deviation is kept, not the limited 1200.
    EXPECT_EQ(ws->poll.clockDeviation, 1600);
    EXPECT_EQ(meter.count("0:3"), 0);
}

}  // namespace
}  // namespace kvelt::test
