#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/broken_time.h"
#include "common/clock.h"
#include "common/current_meter.h"
#include "common/profile_buffer.h"

namespace kvelt {

// The load profile of the exchange file held in the ProfileBuffer (after a view or a poll),
// as days of intervals with their local end times, for the chart and the exports.

// The four channels, in the order of Channel, as the file's records hold them.
inline constexpr int ProfileChannelCount = 4;

struct ProfileInterval {
    int32_t endTime = 0;       // calendar seconds at which the interval ended
    BrokenTime endLocal;       // that moment in local time
    int32_t utcOffsetSec = 0;  // local time minus UTC at that moment
    // The values, multiplied by the factor; empty where the meter left the slot blank.
    std::array<std::optional<double>, ProfileChannelCount> values;
};

struct ProfileDay {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int32_t midnight = 0;  // calendar seconds of the day's local 00:00
    std::vector<ProfileInterval> intervals;
};

struct LoadProfile {
    int32_t serialNumber = 0;  // of the header
    int intervalMin = 30;
    double factor = 1.0;  // KTI × KTU when the values carry the ratios, else 1.0
    std::vector<ProfileDay> days;
};

enum class ProfileReadStatus {
    Read,         // the profile (possibly empty: a file without one) is in the model
    NotExchange,  // the buffer holds no exchange file (too short)
    Malformed,    // the day blocks do not fit the file's length or its day headers
};

// Reads the profile of the exchange file in profile.bytes[0, exchangeLength). The records of
// a day follow each other in time from the day's local midnight, one interval apart, so the
// days with 46 and 50 half-hours end at their real local times across the clock changes. A
// file does not store how many records each day has: the next day begins where a valid day
// header with a later date follows, the day's length in the local time zone tried first.
// withRatios multiplies every value by KTI × KTU of the header.
ProfileReadStatus readLoadProfile(const ProfileBuffer& profile, const Clock& clock,
                                  bool withRatios, LoadProfile& out);

// The intervals that had ended by the given calendar time and miss a value in some channel:
// the blanks of what a read got, without the intervals of today still to come.
int32_t blankIntervalsUntil(const LoadProfile& profile, int32_t until);

// "2026-03-29T03:00:00+02:00": the interval's local end in ISO 8601 with its UTC offset.
std::string isoLocalTime(const ProfileInterval& interval);
// A calendar time the same way.
std::string isoLocalTime(const Clock& clock, int32_t time);

// The name of a channel in the exports: "activeImported", "activeExported",
// "reactiveImported", "reactiveExported".
const char* profileChannelKey(int channel);

}  // namespace kvelt
