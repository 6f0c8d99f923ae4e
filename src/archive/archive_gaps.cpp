/*
 * Finds the days a meter's archive lacks or holds only in part. Dates are integers such as
 * 20260329, which cannot be counted through directly, so they are turned into day numbers for
 * arithmetic and back for comparison. findGaps lists the gaps of several meters over a fixed
 * range, while oldestGapDay starts no earlier than the meter's first archived day.
 */
#include "archive/archive_gaps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kvelt {

namespace {

// Days since 1970-01-01: 19700102 gives 1. The digits split as 20260329 / 10000 = 2026, / 100 %
// 100 = 3, % 100 = 29.
int64_t dayNumber(int32_t date) {
    using namespace std::chrono;
    year_month_day civil{year{date / 10000}, month{static_cast<unsigned>(date / 100 % 100)},
                         day{static_cast<unsigned>(date % 100)}};
    return sys_days{civil}.time_since_epoch().count();
}

int32_t dateOfNumber(int64_t number) {
    using namespace std::chrono;
    year_month_day civil{sys_days{days{number}}};
    return static_cast<int>(civil.year()) * 10000 + static_cast<int>(static_cast<unsigned>(civil.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(civil.day()));
}

// The gaps of one meter's days from..to, its archived days given in date order.
std::vector<DayGap> gapsOfDays(const std::vector<ArchivedDay>& archived, int32_t fromDay, int32_t toDay) {
    std::vector<DayGap> gaps;
    auto next = archived.begin();
    // Counting day numbers crosses month ends correctly: 20260331 is followed by 20260401. Both
    // ends are included, and a reversed range gives no gaps.
    for (int64_t number = dayNumber(fromDay); number <= dayNumber(toDay); ++number) {
        int32_t date = dateOfNumber(number);
        while (next != archived.end() && next->day < date) ++next;
        if (next == archived.end() || next->day != date) {
            gaps.push_back({date, true, 0, 0, 0});
            continue;
        }
        if (next->whole()) continue;
        // With 48 intervals expected, 40 stored and 37 complete, the last two numbers are 3 and 8.
        // The floor of 0 covers a day with more stored than expected.
        gaps.push_back({date, false, next->intervalCount, next->stored - next->complete,
                        std::max(0, next->intervalCount - next->stored)});
    }
    return gaps;
}

}  // namespace

int32_t localDateOf(const Clock& clock, int32_t moment) {
    BrokenTime local = clock.toLocal(moment);
    // The month counts from 0 and the year from 1900, so 126, 2, 29 becomes 20260329.
    return (local.yearSince1900 + 1900) * 10000 + (local.month + 1) * 100 + local.dayOfMonth;
}

// Negative days go back: 20260301 and -1 give 20260228.
int32_t datePlusDays(int32_t date, int days) { return dateOfNumber(dayNumber(date) + days); }

int daysBetween(int32_t from, int32_t to) { return static_cast<int>(dayNumber(to) - dayNumber(from)); }

std::string dateText(int32_t date, char separator) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", date / 10000, separator, date / 100 % 100, separator,
                  date % 100);
    return text;
}

ArchiveResult findGaps(ReadingsArchive& archive, const std::vector<int32_t>& serials, int32_t fromDay,
                       int32_t toDay, std::vector<MeterGaps>& out) {
    out.clear();
    std::vector<ArchivedDay> days;
    for (int32_t serial : serials) {
        ArchiveResult read = archive.days(serial, fromDay, toDay, days);
        // Stops at the first failure; out then holds the meters before it.
        if (!read) return read;
        out.push_back({serial, gapsOfDays(days, fromDay, toDay)});
    }
    return {};
}

ArchiveResult oldestGapDay(ReadingsArchive& archive, int32_t serial, int32_t fromDay, int32_t toDay,
                           std::optional<int32_t>& out) {
    out.reset();
    std::optional<int32_t> first;
    ArchiveResult read = archive.firstDay(serial, first);
    // A meter with no first day is no error: the result is success and out stays empty.
    if (!read || !first) return read;
    // Days before the meter's first archived one are not gaps here, unlike in findGaps.
    fromDay = std::max(fromDay, *first);
    if (fromDay > toDay) return {};
    std::vector<ArchivedDay> days;
    read = archive.days(serial, fromDay, toDay, days);
    if (!read) return read;
    std::vector<DayGap> gaps = gapsOfDays(days, fromDay, toDay);
    // Gaps are built in date order, so the front one is the oldest.
    if (!gaps.empty()) out = gaps.front().day;
    return {};
}

}  // namespace kvelt
