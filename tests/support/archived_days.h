#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "archive/readings_archive.h"
#include "files/exchange_profile.h"
#include "support/test_times.h"

namespace kvelt::test {

// A day of a meter's load profile in UTC (no clock change: 48 half-hours), for filling an
// archive: the value of half-hour i is i + 1 on every channel, and the half-hours listed in
// blankSlots are blank on every channel.
inline ProfileDay utcProfileDay(int32_t date, std::initializer_list<int> blankSlots = {}) {
    ProfileDay day;
    day.year = date / 10000;
    day.month = date / 100 % 100;
    day.day = date % 100;
    day.midnight = utcSeconds(day.year, day.month, day.day);
    day.zoneIntervals = 48;
    for (int i = 0; i < 48; ++i) {
        ProfileInterval interval;
        interval.endTime = day.midnight + (i + 1) * 1800;
        for (auto& value : interval.values) value = i + 1.0;
        day.intervals.push_back(interval);
    }
    for (int slot : blankSlots)
        for (auto& value : day.intervals[static_cast<std::size_t>(slot)].values) value.reset();
    return day;
}

// Adds the meter's days to the archive as one read made after them.
inline void archiveDays(ReadingsArchive& archive, int32_t serial, std::vector<ProfileDay> days) {
    LoadProfile profile;
    profile.serialNumber = serial;
    profile.file.kti = profile.file.ktu = 1.0f;
    profile.days = std::move(days);
    ReadFacts facts;
    facts.sourceFile = "N" + std::to_string(serial);
    facts.readTime = profile.days.back().midnight + 2 * 86400;
    AddSummary summary;
    ArchiveResult added = archive.add(profile, static_cast<uint64_t>(serial), facts, summary);
    ASSERT_TRUE(added) << added.detail;
}

}  // namespace kvelt::test
