/*
 * Turns archived intervals into the load profile and CSV rows that are also used for exchange
 * files. Both outputs go through profileIntervalOf, which works out the local end time and scales
 * the values, so they agree on each interval. Ratios are looked up per interval, because reads of
 * one meter may carry different ones.
 */
#include "ui/archive_history.h"

#include "ui/profile_export.h"

namespace kvelt {

namespace {

// The civil date and time of a count of seconds since 1970 taken as UTC.
BrokenTime civilTime(int64_t seconds) {
    // Rounds down for times before 1970 as well: -1 second gives day -1 and second 86399, where
    // plain division would give day 0 and a negative second.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t secondOfDay = seconds - days * 86400;
    // Days are now counted from 1 March of year 0, so a leap day falls at the end of its year. For
    // 1 January 1970 the steps give era 4, year 369 of the era, day 306 and month index 10, hence
    // month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    int64_t year = yearOfEra + era * 400 + (month <= 2);
    BrokenTime time;
    time.yearSince1900 = static_cast<int>(year - 1900);
    time.month = month - 1;
    time.dayOfMonth = day;
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}

double ratioOf(const ArchivedInterval& archived, bool withRatios) {
    return readingsFactor(archived.kti, archived.ktu, withRatios);
}

}  // namespace

ProfileInterval profileIntervalOf(const ArchivedInterval& archived, bool withRatios) {
    ProfileInterval interval;
    interval.endTime = archived.endUtc;
    interval.utcOffsetSec = archived.utcOffsetSec;
    // Adding the offset first makes the UTC calculation yield local time; the sum is done in 64
    // bits so that it can't overflow.
    interval.endLocal = civilTime(int64_t{archived.endUtc} + archived.utcOffsetSec);
    double factor = ratioOf(archived, withRatios);
    // A channel without an archived value keeps the value a new ProfileInterval has.
    for (std::size_t channel = 0; channel < interval.values.size(); ++channel)
        if (archived.values[channel]) interval.values[channel] = *archived.values[channel] * factor;
    return interval;
}

LoadProfile historyProfile(int32_t serial, const std::vector<ArchivedInterval>& intervals, bool withRatios) {
    LoadProfile profile;
    profile.serialNumber = serial;
    // Ends 1800 seconds apart give 30 minutes. A single interval has no spacing, so the profile's
    // default stays.
    if (intervals.size() >= 2) profile.intervalMin = (intervals[1].endUtc - intervals[0].endUtc) / 60;
    if (!intervals.empty()) profile.factor = ratioOf(intervals.back(), withRatios);
    for (const ArchivedInterval& archived : intervals) {
        // Only the latest day is compared, so the intervals must come ordered by day; otherwise
        // one date would be opened twice.
        if (profile.days.empty() ||
            profile.days.back().year * 10000 + profile.days.back().month * 100 + profile.days.back().day != archived.day) {
            ProfileDay day;
            day.year = archived.day / 10000;
            day.month = archived.day / 100 % 100;
            day.day = archived.day % 100;
            // Local midnight from the day's first interval: its end, less its local time of
            // day (an end at 24:00 still belongs to the day).
            int32_t local = archived.endUtc + archived.utcOffsetSec;
            // Counting from local midnight, an end at 1800 gives 1799 - 1799 = 0, and an end at
            // 86400 gives 86399 - 86399 = 0, the same day. Taking off the offset turns the result
            // back into UTC.
            day.midnight = local - 1 - (local - 1) % 86400 - archived.utcOffsetSec;
            profile.days.push_back(day);
        }
        profile.days.back().intervals.push_back(profileIntervalOf(archived, withRatios));
    }
    return profile;
}

std::string formatHistoryCsv(const std::vector<ArchivedInterval>& intervals, bool withRatios, char separator) {
    std::string csv = formatProfileCsvHeader(separator);
    for (const ArchivedInterval& archived : intervals)
        appendProfileCsvRow(csv, profileIntervalOf(archived, withRatios), ratioOf(archived, withRatios), separator);
    return csv;
}

}  // namespace kvelt
