#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "sim/meter_config.h"

namespace kvelt::testing {

inline LineConfig lineConfigOf(const std::string& json) {
    LineConfig config;
    std::string error;
    EXPECT_TRUE(parseLineConfig(json, config, error)) << error;
    return config;
}

// Calendar seconds of a local date and time.
inline int32_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    BrokenTime t;
    t.yearSince1900 = year - 1900;
    t.month = month - 1;
    t.dayOfMonth = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.isDst = -1;
    return Clock().toCalendar(t);
}

inline BrokenTime localDate(int year, int month, int day) {
    BrokenTime t;
    t.yearSince1900 = year - 1900;
    t.month = month - 1;
    t.dayOfMonth = day;
    return t;
}

}  // namespace kvelt::testing
