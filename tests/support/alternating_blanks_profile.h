#pragma once

#include <ctime>

#include "files/exchange_profile.h"

namespace kvelt::test {

// A load profile of `days` days of half-hours from 2026-01-01 (UTC) whose values alternate
// with blanks in every channel: every value stands alone between two blanks, the most runs a
// file of that length can hold.
inline LoadProfile alternatingBlanksProfile(int days) {
    constexpr int32_t FirstMidnight = 1767225600;  // 2026-01-01T00:00:00Z
    constexpr int SlotsPerDay = 48;
    LoadProfile profile;
    profile.serialNumber = 4242;
    for (int d = 0; d < days; ++d) {
        ProfileDay day;
        day.midnight = FirstMidnight + d * 86400;
        std::time_t midnight = day.midnight;
        std::tm date{};
        gmtime_r(&midnight, &date);
        day.year = date.tm_year + 1900;
        day.month = date.tm_mon + 1;
        day.day = date.tm_mday;
        for (int slot = 0; slot < SlotsPerDay; ++slot) {
            ProfileInterval interval;
            interval.endTime = day.midnight + (slot + 1) * 1800;
            std::time_t end = interval.endTime;
            std::tm local{};
            gmtime_r(&end, &local);
            interval.endLocal = {local.tm_sec, local.tm_min, local.tm_hour, local.tm_mday, local.tm_mon,
                                 local.tm_year, local.tm_wday, local.tm_yday, 0};
            if (slot % 2 == 0)
                for (int channel = 0; channel < ProfileChannelCount; ++channel)
                    interval.values[static_cast<std::size_t>(channel)] = 100.0 * (channel + 1) + slot;
            day.intervals.push_back(interval);
        }
        profile.days.push_back(day);
    }
    return profile;
}

}  // namespace kvelt::test
