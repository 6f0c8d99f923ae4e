#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/readings_archive.h"
#include "common/clock.h"

namespace kvelt {

// Which days of which meters the archive lacks. Days are local dates as yyyymmdd.

// The local date of a moment, and the date a number of days before or after another.
int32_t localDateOf(const Clock& clock, int32_t moment);
int32_t datePlusDays(int32_t date, int days);
// Days from one date to a later one.
int daysBetween(int32_t from, int32_t to);
// A date as text, its parts apart by separator: 20260329 as "2026-03-29" or "2026.03.29".
std::string dateText(int32_t date, char separator);

struct DayGap {
    int32_t day = 0;
    bool neverRead = false;  // the archive holds nothing of the day
    int intervalCount = 0;   // 46, 48 or 50 (0 when never read)
    int blank = 0;           // stored intervals with a blank value
    int missing = 0;         // intervals of the day not stored
};

struct MeterGaps {
    int32_t serial = 0;
    std::vector<DayGap> days;  // only the days with a gap, in date order
};

// The days fromDay..toDay of each meter that are not whole: never read, or with blank or
// missing intervals. A day counts as whole when every interval it has read whole (46, 48
// or 50) is stored with all four values.
ArchiveResult findGaps(ReadingsArchive& archive, const std::vector<int32_t>& serials, int32_t fromDay,
                       int32_t toDay, std::vector<MeterGaps>& out);

// The oldest day with a gap of a meter from fromDay to toDay, leaving out the days before
// the first the archive holds of it (a meter installed later, or never archived: none).
ArchiveResult oldestGapDay(ReadingsArchive& archive, int32_t serial, int32_t fromDay, int32_t toDay,
                           std::optional<int32_t>& out);

}  // namespace kvelt
