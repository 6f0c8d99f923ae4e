#pragma once

#include <cstdint>
#include <ctime>

#include "common/broken_time.h"
#include "common/clock.h"

namespace kvelt::test {

// A broken-down time from a calendar date and time of day.
inline BrokenTime timeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    BrokenTime t;
    t.yearSince1900 = year - 1900;
    t.month = month - 1;
    t.dayOfMonth = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// Calendar seconds of a UTC date and time, independent of the code under test.
inline int32_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int32_t>(timegm(&tm));
}

// Calendar seconds of a local date and time, the daylight-saving flag left to the C library.
inline int32_t localSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    BrokenTime t = timeOf(year, month, day, hour, minute, second);
    t.isDst = -1;
    return Clock().toCalendar(t);
}

}  // namespace kvelt::test
