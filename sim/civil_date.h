#pragma once

#include <cstdint>

#include "sim/meter_config.h"

namespace kvelt {

// A calendar date, independent of time zones, and its day number (days since 1970-01-01),
// so that "days ago" and day comparisons need no clock conversions.
struct CivilDate {
    int32_t year = 1970;
    int32_t month = 1;   // 1..12
    int32_t day = 1;

    bool operator==(const CivilDate&) const = default;
};

int32_t dayNumberOf(const CivilDate& date);
CivilDate dateOfDayNumber(int32_t dayNumber);

// The day a selector names, for a meter whose current date is today.
int32_t resolveDay(const DaySelector& selector, int32_t todayNumber);

}  // namespace kvelt
