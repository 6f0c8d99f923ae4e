// The ticks of the load profile chart's axes: the step for a span and a plot width, the
// round local moments it gives over clock changes, and the round values of the value axis.

#include <gtest/gtest.h>

#include "files/file_test_support.h"
#include "support/test_times.h"
#include "ui/chart_ticks.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

using Unit = TimeStep::Unit;

constexpr int64_t Hour = 3600;
constexpr int64_t Day = 24 * Hour;
// A label with the hour needs 80 pixels, one with the date alone 45, one with the month 60.
constexpr TimeLabelWidths Widths{80, 45, 60};

TEST(TimeAxisStep, IsTheShortestWhoseLabelsDoNotCrowdTheWidth) {
    struct Case {
        int64_t span;
        double width;
        TimeStep step;
    };
    const Case cases[] = {
        {6 * Hour, 800, {Unit::Hour, 1}},   {24 * Hour, 800, {Unit::Hour, 3}},
        {4 * Day, 800, {Unit::Hour, 12}},   {9 * Day, 800, {Unit::Day, 1}},
        {20 * Day, 800, {Unit::Day, 2}},    {60 * Day, 800, {Unit::Day, 7}},
        {365 * Day, 800, {Unit::Month, 1}}, {3 * 365 * Day, 800, {Unit::Month, 3}},
        {40 * 365 * Day, 800, {Unit::Month, 12}},
        // The narrower the plot, the longer the step; the widest takes every hour.
        {24 * Hour, 250, {Unit::Hour, 12}}, {24 * Hour, 7680, {Unit::Hour, 1}},
        {9 * Day, 250, {Unit::Day, 2}},     {9 * Day, 7680, {Unit::Hour, 3}},
    };
    for (const Case& c : cases) {
        TimeStep step = timeStepFor(c.span, c.width, Widths);
        EXPECT_EQ(step, c.step) << c.span / Hour << " h across " << c.width << " px: got " << step.count << " of unit "
                                << static_cast<int>(step.unit);
    }
    // Whatever the span, the step chosen leaves each label its width (up to the longest step).
    for (int64_t span = Hour; span < 365 * Day; span = span * 3 / 2)
        for (double width : {250.0, 800.0, 7680.0}) {
            TimeStep step = timeStepFor(span, width, Widths);
            double labelWidth = step.unit == Unit::Hour ? Widths.hours : step.unit == Unit::Day ? Widths.days
                                                                                                : Widths.months;
            EXPECT_GE(static_cast<double>(shortestGapSeconds(step)) * width / static_cast<double>(span), labelWidth)
                << span << " s across " << width;
        }
}

// In a zone whose clock goes forward on 2026-03-29 at 02:00 (+03 to +04) and back on
// 2026-03-31 at 03:00 (+04 to +03).
TEST(TimeAxisTicks, FallOnLocalWholeHoursAndMidnightsAcrossClockChanges) {
    ScopedTimeZone zone{TwoChangesZone};
    Clock clock;
    struct Case {
        const char* what;
        int32_t from, to;
        TimeStep step;
        std::vector<int32_t> ticks;
    };
    const Case cases[] = {
        {"every hour of 03-31, 02:00 twice", utcSeconds(2026, 3, 30, 20), utcSeconds(2026, 3, 31, 2), {Unit::Hour, 1},
         {utcSeconds(2026, 3, 30, 20), utcSeconds(2026, 3, 30, 21), utcSeconds(2026, 3, 30, 22),
          utcSeconds(2026, 3, 30, 23), utcSeconds(2026, 3, 31, 0), utcSeconds(2026, 3, 31, 1),
          utcSeconds(2026, 3, 31, 2)}},
        {"two hours on 03-31: the repeated 02:00 is an hour after the first", utcSeconds(2026, 3, 30, 20),
         utcSeconds(2026, 3, 31, 2), {Unit::Hour, 2},
         {utcSeconds(2026, 3, 30, 20), utcSeconds(2026, 3, 30, 22), utcSeconds(2026, 3, 31, 1)}},
        {"every hour of 03-29, 02:00 skipped", utcSeconds(2026, 3, 28, 21), utcSeconds(2026, 3, 29, 0),
         {Unit::Hour, 1},
         {utcSeconds(2026, 3, 28, 21), utcSeconds(2026, 3, 28, 22), utcSeconds(2026, 3, 28, 23),
          utcSeconds(2026, 3, 29, 0)}},
        {"six hours from a moment between ticks", utcSeconds(2026, 3, 29, 1, 30), utcSeconds(2026, 3, 30, 2),
         {Unit::Hour, 6},
         {utcSeconds(2026, 3, 29, 2), utcSeconds(2026, 3, 29, 8), utcSeconds(2026, 3, 29, 14),
          utcSeconds(2026, 3, 29, 20), utcSeconds(2026, 3, 30, 2)}},
        {"midnights of days of 23, 24 and 25 hours", utcSeconds(2026, 3, 28, 21), utcSeconds(2026, 3, 31, 21),
         {Unit::Day, 1},
         {utcSeconds(2026, 3, 28, 21), utcSeconds(2026, 3, 29, 20), utcSeconds(2026, 3, 30, 20),
          utcSeconds(2026, 3, 31, 21)}},
        {"every second midnight (even day numbers)", utcSeconds(2026, 3, 28, 21), utcSeconds(2026, 3, 31, 21),
         {Unit::Day, 2}, {utcSeconds(2026, 3, 29, 20), utcSeconds(2026, 3, 31, 21)}},
        {"Monday midnights", utcSeconds(2026, 3, 24), utcSeconds(2026, 4, 8), {Unit::Day, 7},
         {utcSeconds(2026, 3, 29, 20), utcSeconds(2026, 4, 5, 21)}},
        {"first of each month", utcSeconds(2026, 1, 15), utcSeconds(2026, 5, 15), {Unit::Month, 1},
         {utcSeconds(2026, 1, 31, 21), utcSeconds(2026, 2, 28, 21), utcSeconds(2026, 3, 31, 21),
          utcSeconds(2026, 4, 30, 21)}},
        {"quarters", utcSeconds(2026, 1, 15), utcSeconds(2026, 12, 15), {Unit::Month, 3},
         {utcSeconds(2026, 3, 31, 21), utcSeconds(2026, 6, 30, 21), utcSeconds(2026, 9, 30, 21)}},
    };
    for (const Case& c : cases) EXPECT_EQ(timeTicks(c.from, c.to, c.step, clock), c.ticks) << c.what;
}

TEST(ValueAxisTicks, AreOneTwoOrFiveTimesAPowerOfTenCoveringTheValues) {
    struct Case {
        double low, high;
        int maxTicks;
        ValueTicks ticks;
        int decimals;
    };
    const Case cases[] = {
        {0, 97.3, 6, {0, 100, 20}, 0},
        {0, 97.3, 3, {0, 100, 50}, 0},  // a low plot has room for fewer labels
        {0, 97.3, 11, {0, 100, 10}, 0},
        {0, 0.83, 5, {0, 1, 0.5}, 1},
        {0, 0.083, 12, {0, 0.09, 0.01}, 2},
        {-3.2, 14.5, 10, {-5, 15, 5}, 0},
        {1234, 5678, 3, {0, 10000, 5000}, 0},
        {1234, 5678, 6, {1000, 6000, 1000}, 0},
        {0.3, 0.3, 4, {0.3, 0.4, 0.1}, 1},  // one value: one step above it
        {0, 0.006, 1, {0, 0.01, 0.01}, 2},  // two ticks at least
    };
    for (const Case& c : cases) {
        ValueTicks ticks = valueTicksFor(c.low, c.high, c.maxTicks);
        EXPECT_EQ(ticks, c.ticks) << c.low << ".." << c.high << " in " << c.maxTicks << ": got " << ticks.min << ".."
                                  << ticks.max << " by " << ticks.step;
        EXPECT_EQ(valueDecimals(ticks.step), c.decimals) << ticks.step;
    }
}

}  // namespace
}  // namespace kvelt::test
