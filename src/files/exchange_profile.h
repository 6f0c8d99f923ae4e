#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/broken_time.h"
#include "common/clock.h"
#include "common/current_meter.h"
#include "common/exchange_image.h"

namespace kvelt {

// The exchange file held in the ExchangeImage (after a view or a poll) read back: its
// header, its load profile as days of intervals with their local end times, and its closing
// records, for the viewer, the chart, the exports and the archive.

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
    int zoneIntervals = 0;  // the intervals the day holds read whole here: 46, 48 or 50 half-hours
    std::vector<ProfileInterval> intervals;
};

// A closing record: the dated totals or the readings, a time and four values as stored.
struct ExchangeTotals {
    std::optional<BrokenTime> time;  // empty when its seven bytes are no valid time stamp
    std::array<double, ProfileChannelCount> values{};
};

// The header's fields and the closing records, as the file stores them (no ratios applied).
struct ExchangeFacts {
    std::optional<BrokenTime> headerTime;  // the meter clock the header was written with
    uint8_t contentFlags = 0;              // ExchangeImage::Has*
    int32_t mk = 0;
    float kti = 0.0f;
    float ktu = 0.0f;
    int dayCount = 0;
    std::optional<ExchangeTotals> dayTotals;  // with HasDayEnergy
    std::optional<ExchangeTotals> readings;   // with HasReadings
};

struct LoadProfile {
    int32_t serialNumber = 0;  // of the header
    int intervalMin = 30;
    double factor = 1.0;  // KTI × KTU when the values carry the ratios, else 1.0
    ExchangeFacts file;
    std::vector<ProfileDay> days;
};

// The factor the readings are shown with: KTI × KTU, the product of the two floats kept
// exactly in double precision, when the readings are shown with ratios; 1.0 otherwise.
double readingsFactor(float kti, float ktu, bool withRatios);

// A TimeStamp7 (0x20, then BCD year, month, day, hour, minute, second) as a local time;
// empty when a byte is no BCD or a field is out of range.
std::optional<BrokenTime> readTimeStamp7(const uint8_t* at);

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
ProfileReadStatus readLoadProfile(const ExchangeImage& profile, const Clock& clock,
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
