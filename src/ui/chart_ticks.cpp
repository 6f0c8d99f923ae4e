/*
 * Chooses axis steps and computes the ticks for a time axis and a value axis. For time,
 * timeStepFor takes the first step whose shortest gap has room for a label, and timeTicks then
 * finds the moments by asking the clock for local time. For values, valueTicksFor tries growing
 * steps until the ticks are few enough.
 */
#include "ui/chart_ticks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kvelt {

namespace {

using Unit = TimeStep::Unit;

// The order matters: timeStepFor returns the first step that fits and falls back on the last.
constexpr TimeStep Steps[] = {
    {Unit::Hour, 1}, {Unit::Hour, 2}, {Unit::Hour, 3},  {Unit::Hour, 6},  {Unit::Hour, 12}, {Unit::Day, 1},
    {Unit::Day, 2},  {Unit::Day, 7},  {Unit::Month, 1}, {Unit::Month, 3}, {Unit::Month, 6}, {Unit::Month, 12},
};

constexpr int64_t HourSeconds = 3600;
constexpr int64_t DaySeconds = 24 * HourSeconds;
// Local whole hours fall on whole quarter hours of UTC in every zone.
constexpr int32_t QuarterHour = 900;

// The day number (days since 1970-01-01) of a local date, and back.
int32_t dayNumber(const BrokenTime& local) {
    using namespace std::chrono;
    // BrokenTime counts months from 0 and years from 1900, the calendar types do not.
    year_month_day date{year{local.yearSince1900 + 1900}, month{static_cast<unsigned>(local.month + 1)},
                        day{static_cast<unsigned>(local.dayOfMonth)}};
    return sys_days{date}.time_since_epoch().count();
}

std::chrono::year_month_day dateOf(int32_t number) {
    using namespace std::chrono;
    return year_month_day{sys_days{days{number}}};
}

// Whether the local date of a day number starts a tick of a step counted in days or months.
bool startsTick(int32_t number, TimeStep step) {
    if (step.unit == Unit::Day) {
        // 1970-01-01 was a Thursday: day 4 was a Monday.
        int32_t counted = step.count == 7 ? number - 4 : number;
        // The second remainder keeps days before 1970 right, where % gives a negative result: day
        // 0 in weeks is -4, then 3, so no tick.
        return ((counted % step.count) + step.count) % step.count == 0;
    }
    std::chrono::year_month_day date = dateOf(number);
    return static_cast<unsigned>(date.day()) == 1 && (static_cast<unsigned>(date.month()) - 1) % step.count == 0;
}

std::vector<int32_t> hourTicks(int32_t from, int32_t to, int hours, const Clock& clock) {
    std::vector<int32_t> ticks;
    // Rounds up to a quarter hour, 1000 to 1800. The 64-bit type keeps the sum, and t in the loop,
    // from overflowing near the end of the int32_t range.
    int64_t first = (int64_t{from} + QuarterHour - 1) / QuarterHour * QuarterHour;
    for (int64_t t = first; t <= to; t += QuarterHour) {
        BrokenTime local = clock.toLocal(static_cast<int32_t>(t));
        if (local.minute != 0 || local.second != 0 || local.hour % hours != 0) continue;
        // When 02:00 comes twice, a 2-hour step drops the second, 3600 seconds after the first. A
        // skipped hour can drop a tick too: 03:00 only two hours after midnight is too close for a
        // 3-hour step.
        if (!ticks.empty() && t - ticks.back() < hours * HourSeconds) continue;
        ticks.push_back(static_cast<int32_t>(t));
    }
    return ticks;
}

std::vector<int32_t> midnightTicks(int32_t from, int32_t to, TimeStep step, const Clock& clock) {
    std::vector<int32_t> ticks;
    int32_t last = dayNumber(clock.toLocal(to));
    // Walks local dates instead of adding 86400 seconds, so days of 23 or 25 hours do not shift
    // the ticks.
    for (int32_t number = dayNumber(clock.toLocal(from)); number <= last; ++number) {
        if (!startsTick(number, step)) continue;
        std::chrono::year_month_day date = dateOf(number);
        BrokenTime midnight;
        midnight.dayOfMonth = static_cast<int32_t>(static_cast<unsigned>(date.day()));
        midnight.month = static_cast<int32_t>(static_cast<unsigned>(date.month())) - 1;
        midnight.yearSince1900 = static_cast<int32_t>(date.year()) - 1900;
        midnight.isDst = -1;
        int32_t at = clock.toCalendar(midnight);
        // The first day's midnight is usually earlier than from.
        if (at >= from && at <= to) ticks.push_back(at);
    }
    return ticks;
}

// m × 10^k exactly as its decimal reads, where 10^k is a whole number or its inverse.
double scaled(double m, int k) { return k >= 0 ? m * std::pow(10.0, k) : m / std::pow(10.0, -k); }

}  // namespace

std::span<const TimeStep> timeSteps() { return Steps; }

// A lower bound, so that labels fit at the tightest place. The 89 days of three months are 28 + 31
// + 30, a day under January to March.
int64_t shortestGapSeconds(TimeStep step) {
    switch (step.unit) {
    case Unit::Hour:
        // No hour is taken off here, because hourTicks drops ticks closer than the step.
        return step.count * HourSeconds;
    case Unit::Day:
        return step.count * DaySeconds - HourSeconds;
    case Unit::Month:
        // The shortest run of months: February and the months after it.
        return (step.count == 1 ? 28 : step.count == 3 ? 89 : step.count == 6 ? 181 : 365) * DaySeconds -
               HourSeconds;
    }
    return step.count * HourSeconds;
}

TimeStep timeStepFor(int64_t spanSeconds, double plotWidth, const TimeLabelWidths& labelWidths) {
    if (spanSeconds <= 0 || plotWidth <= 0) return Steps[std::size(Steps) - 1];
    for (const TimeStep& step : Steps) {
        double labelWidth = step.unit == Unit::Hour  ? labelWidths.hours
                            : step.unit == Unit::Day ? labelWidths.days
                                                     : labelWidths.months;
        // A day across 480 pixels gives 20 pixels for 1 hour, 40 for 2 and 60 for 3, so a 50-pixel
        // label gets the 3-hour step.
        double gap = static_cast<double>(shortestGapSeconds(step)) * plotWidth / static_cast<double>(spanSeconds);
        if (gap >= labelWidth) return step;
    }
    return Steps[std::size(Steps) - 1];
}

std::vector<int32_t> timeTicks(int32_t from, int32_t to, TimeStep step, const Clock& clock) {
    if (to < from) return {};
    if (step.unit == Unit::Hour) return hourTicks(from, to, step.count, clock);
    return midnightTicks(from, to, step, clock);
}

ValueTicks valueTicksFor(double low, double high, int maxTicks) {
    maxTicks = std::max(maxTicks, 2);
    if (!(high > low)) high = low;
    // n ticks enclose n - 1 gaps, hence the division. For a single value, the floor of 1.0 keeps
    // log10 away from zero.
    double rough = high > low ? (high - low) / (maxTicks - 1) : std::max(std::abs(low), 1.0);
    // A margin against the rounding of the divisions: 0.3 / 0.1 is 2.9999999999999996.
    constexpr double Slack = 1e-9;
    // For 0 to 7 with 5 ticks, rough is 1.75 and the search starts at 0.1; step 1 needs 8 ticks,
    // step 2 needs 5 and gives 0 to 8.
    for (int k = static_cast<int>(std::floor(std::log10(rough))) - 1;; ++k) {
        for (double m : {1.0, 2.0, 5.0}) {
            double step = scaled(m, k);
            double first = std::floor(low / step + Slack);
            double last = std::ceil(high / step - Slack);
            // A single value lying on a multiple of the step gives first equal to last.
            if (last <= first) last = first + 1;
            // Scales the whole number first * m once, since 3 * 0.1 would give
            // 0.30000000000000004.
            if (last - first + 1 <= maxTicks) return {scaled(first * m, k), scaled(last * m, k), step};
        }
    }
}

int valueDecimals(double step) {
    int decimals = 0;
    // Adds decimals until the shifted step is whole within the tolerance, 9 at most: 0.05 becomes
    // 0.5, then 5, so 2.
    while (decimals < 9 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) >
                               1e-9 * std::pow(10.0, decimals))
        ++decimals;
    return decimals;
}

}  // namespace kvelt
