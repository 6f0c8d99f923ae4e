#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/clock.h"

namespace kvelt {

// Where the load profile chart puts the ticks of its axes: at round moments of local time
// (whole hours, local midnights, the first of a month) and at round values (1, 2 or 5 × 10^k),
// never closer together than their labels need.

// A step of the time axis: 1, 2, 3, 6 or 12 hours; 1, 2 or 7 days; 1, 3, 6 or 12 months.
struct TimeStep {
    enum class Unit { Hour, Day, Month };
    Unit unit = Unit::Hour;
    int count = 1;

    bool operator==(const TimeStep&) const = default;
};

// Every step, shortest first.
std::span<const TimeStep> timeSteps();

// The shortest time between two ticks of a step, in seconds: a day the clock goes forward
// is an hour short, February is a short month.
int64_t shortestGapSeconds(TimeStep step);

// What one label of the time axis needs across, in pixels, gap included: a label with the
// hour is wider than one with the date alone.
struct TimeLabelWidths {
    double hours = 0;   // "31.03 02:00"
    double days = 0;    // "31.03"
    double months = 0;  // "03.2026"
};

// The shortest step whose labels do not crowd a span of spanSeconds shown across plotWidth
// pixels (the longest step when none is that short).
TimeStep timeStepFor(int64_t spanSeconds, double plotWidth, const TimeLabelWidths& labelWidths);

// The moments (calendar seconds) from..to, both included, at which local time is a round
// value of the step:
// - hours: minute and second 0 and the hour a multiple of the count; the hour a day the
//   clock goes back repeats gives a tick each time for a 1-hour step (none closer than the
//   step otherwise), the hour it skips gives none;
// - days: local midnights of the days whose number since 1970-01-01 is a multiple of the
//   count, Mondays for 7 days;
// - months: local midnight of the first of each month whose number in the year, from 0, is a
//   multiple of the count.
std::vector<int32_t> timeTicks(int32_t from, int32_t to, TimeStep step, const Clock& clock);

// The value axis: from min to max in steps of step, each a multiple of step, covering the
// values shown.
struct ValueTicks {
    double min = 0;
    double max = 1;
    double step = 1;

    bool operator==(const ValueTicks&) const = default;
};

// The smallest step of 1, 2 or 5 × 10^k whose ticks covering low..high are at most maxTicks
// (2 at least); a range of one value is widened to one step.
ValueTicks valueTicksFor(double low, double high, int maxTicks);

// The decimals a label of the value axis needs to show each tick of the step exactly.
int valueDecimals(double step);

}  // namespace kvelt
