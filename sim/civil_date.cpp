/*
 * Converts dates to day numbers and back with integer arithmetic alone, on years that start in
 * March.
 */
#include "sim/civil_date.h"

namespace kvelt {

// The proleptic Gregorian calendar counted in eras of 400 years.
int32_t dayNumberOf(const CivilDate& date) {
    // Starting in March puts the leap day last, so month offsets are the same in every year.
    // 1970-01-01 becomes year 1969, month 10, which is day 306 of that year and day 135080 of era
    // 4: 4 * 146097 + 135080 - 719468 = 0.
    int32_t y = date.year - (date.month <= 2 ? 1 : 0);
    int32_t era = (y >= 0 ? y : y - 399) / 400;
    int32_t yearOfEra = y - era * 400;
    int32_t monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    int32_t dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate dateOfDayNumber(int32_t dayNumber) {
    int32_t z = dayNumber + 719468;
    int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    int32_t dayOfEra = z - era * 146097;
    int32_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    date.month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

int32_t resolveDay(const DaySelector& selector, int32_t todayNumber) {
    if (selector.relative) return todayNumber - selector.daysAgo;
    return dayNumberOf(CivilDate{selector.year, selector.month, selector.day});
}

}  // namespace kvelt
