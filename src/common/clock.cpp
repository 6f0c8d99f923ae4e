/*
 * Bridges the program's time type and the C library's tm, so that conversions run on the system's
 * time zone rules.
 */
#include "common/clock.h"

#include <climits>
#include <ctime>

namespace kvelt {

namespace {

std::tm toTm(const BrokenTime& t) {
    std::tm tm{};
    tm.tm_sec = t.second;
    tm.tm_min = t.minute;
    tm.tm_hour = t.hour;
    tm.tm_mday = t.dayOfMonth;
    tm.tm_mon = t.month;
    tm.tm_year = t.yearSince1900;
    tm.tm_wday = t.dayOfWeek;
    tm.tm_yday = t.dayOfYear;
    tm.tm_isdst = t.isDst;
    return tm;
}

BrokenTime fromTm(const std::tm& tm) {
    // Filled by position, so this order must match BrokenTime's; all fields are int32_t and a swap
    // would compile unnoticed.
    return BrokenTime{tm.tm_sec,  tm.tm_min,  tm.tm_hour, tm.tm_mday, tm.tm_mon,
                      tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
}

}  // namespace

int32_t Clock::now() const {
    return static_cast<int32_t>(std::time(nullptr));
}

BrokenTime Clock::toLocal(int32_t calendarTime) const {
    std::time_t t = calendarTime;
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return BrokenTime{};
    return fromTm(tm);
}

int32_t Clock::toCalendar(BrokenTime& time) const {
    std::tm tm = toTm(time);
    std::time_t t = std::mktime(&tm);
    // The range check comes before the fields are handed back. Day 32 of month 0 returns as day 1
    // of month 1.
    if (t == static_cast<std::time_t>(-1) || t < INT32_MIN || t > INT32_MAX) return -1;
    time = fromTm(tm);
    return static_cast<int32_t>(t);
}

}  // namespace kvelt
