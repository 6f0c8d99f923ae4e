/*
 * Decodes an exchange image into days, intervals and totals. readLoadProfile checks the length,
 * reads the header and, from the end backwards, the closing records; the part between holds the
 * days, each a dated header followed by slot records. The file stores no record count per day, so
 * DaySplitter first finds a split in which every day header is valid and the dates rise, and a
 * second pass builds the days from it. Times come from the given Clock, so its zone decides what
 * the same bytes mean.
 */
#include "files/exchange_profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "files/exchange_file.h"
#include "files/exchange_records.h"
#include "common/little_endian.h"

namespace kvelt {

namespace {

// Signed sizes of the records, for arithmetic on offsets that may run negative.
constexpr int DayHeaderBytes = static_cast<int>(DayHeaderSize);
constexpr int SlotBytes = static_cast<int>(SlotRecordSize);
constexpr int ClosingRecordBytes = static_cast<int>(TotalsRecordSize);  // dated totals, readings

// 0x59 gives 59; 0x5A gives -1 because a half above 9 is no decimal digit. Callers rely on the
// negative value failing their range tests.
int fromBcd(uint8_t byte) {
    if ((byte >> 4) > 9 || (byte & 0x0F) > 9) return -1;
    return (byte >> 4) * 10 + (byte & 0x0F);
}

// A day header's date as yyyymmdd, or -1 when the seven bytes are not a day header
// (century 20, a real date, hour, minute and second 0).
int32_t dayHeaderDate(const uint8_t* at) {
    if (at[0] != 0x20 || at[4] != 0 || at[5] != 0 || at[6] != 0) return -1;
    int year = fromBcd(at[1]), month = fromBcd(at[2]), day = fromBcd(at[3]);
    if (year < 0 || month < 1 || month > 12 || day < 1) return -1;
    constexpr int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > DaysIn[month - 1]) return -1;
    // Division by four is enough, as the years run from 2000 to 2099 and 2000 is a leap year.
    if (month == 2 && day == 29 && year % 4 != 0) return -1;
    // 5 March 2024 becomes 20240305, so later dates compare greater as plain integers.
    return (2000 + year) * 10000 + month * 100 + day;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, the era 4, the year of the era 369 and the day of the year
    // 306. That makes 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// A calendar time with its local time and that time's UTC offset.
ProfileInterval momentOf(const Clock& clock, int32_t time) {
    ProfileInterval moment;
    moment.endTime = time;
    moment.endLocal = clock.toLocal(time);
    const BrokenTime& local = moment.endLocal;
    // The local fields are counted as if they were UTC, so the difference from the real time is
    // the offset: 03:00 local at 00:00 UTC gives 10800.
    int64_t asUtc = daysFromCivil(local.yearSince1900 + 1900, local.month + 1, local.dayOfMonth) * 86400 +
                    local.hour * 3600 + local.minute * 60 + local.second;
    moment.utcOffsetSec = static_cast<int32_t>(asUtc - time);
    return moment;
}

int32_t localMidnight(const Clock& clock, int32_t date) {
    BrokenTime time;
    // 20240305 splits into year 124, month 2 and day 5, as BrokenTime counts them.
    time.yearSince1900 = date / 10000 - 1900;
    time.month = date / 100 % 100 - 1;
    time.dayOfMonth = date % 100;
    time.isDst = -1;
    return clock.toCalendar(time);
}

// Records the day would hold read whole: its length in the local zone over the interval.
int zoneDayRecords(const Clock& clock, int32_t date, int intervalSec) {
    int32_t midnight = localMidnight(clock, date);
    BrokenTime next = clock.toLocal(midnight);
    // The day may now lie past the end of the month, such as 32, so this relies on toCalendar
    // carrying it over as mktime does.
    next.dayOfMonth += 1;
    next.hour = next.minute = next.second = 0;
    next.isDst = -1;
    // With 30-minute records a 23-hour day gives 46, a common day 48 and a 25-hour day 50.
    return (clock.toCalendar(next) - midnight) / intervalSec;
}

// Finds the record counts of the days: the last day takes what is left; every other day
// ends where a valid, later day header follows. The likely counts are tried first, and a
// split that leaves the later days no valid layout is given up for the next one.
class DaySplitter {
public:
    // The bytes and the clock are borrowed and must outlive the splitter. dayCount must be at
    // least 1, and the bytes must hold that many day headers plus totalRecords slots, because fits
    // does no bounds check of its own.
    DaySplitter(const uint8_t* profileBytes, int totalRecords, int dayCount, int maxRecords,
                const Clock& clock, int intervalSec)
        : bytes_(profileBytes), totalRecords_(totalRecords), dayCount_(dayCount),
          maxRecords_(maxRecords), clock_(clock), intervalSec_(intervalSec),
          counts_(static_cast<std::size_t>(dayCount)) {}

    bool split(std::vector<int>& counts) {
        if (!fits(0, 0, 0, -1)) return false;
        counts = counts_;
        return true;
    }

private:
    // Day `day` starts after `recordsBefore` records of the earlier days.
    bool fits(int day, int recordsBefore, std::size_t offset, int32_t previousDate) {
        int32_t date = dayHeaderDate(bytes_ + offset);
        // A bad header reads as -1 and previousDate is never lower, so this one test rejects both
        // invalid headers and dates that do not rise.
        if (date <= previousDate) return false;
        int left = totalRecords_ - recordsBefore;
        int daysAfter = dayCount_ - day - 1;
        if (daysAfter == 0) {
            counts_[static_cast<std::size_t>(day)] = left;
            return left >= 1 && left <= maxRecords_;
        }
        // Day and records before it fix the offset, and previousDate has already been tested, so a
        // failure here holds for every way of reaching this point. Remembering it keeps the search
        // from repeating the same dead ends.
        uint64_t key = static_cast<uint64_t>(day) << 32 | static_cast<uint32_t>(recordsBefore);
        if (failed_.count(key)) return false;
        for (int count : candidates(date)) {
            // Each later day needs at least one record: with 100 left and 3 days to follow, this
            // day may take 97. The limit also keeps the next header inside the profile bytes.
            if (count < 1 || count > maxRecords_ || count > left - daysAfter) continue;
            counts_[static_cast<std::size_t>(day)] = count;
            std::size_t next = offset + DayHeaderBytes + static_cast<std::size_t>(count) * SlotBytes;
            if (fits(day + 1, recordsBefore + count, next, date)) return true;
        }
        failed_.insert(key);
        return false;
    }

    std::vector<int> candidates(int32_t date) const {
        int whole = 86400 / intervalSec_;
        // For 30-minute records the order is the zone's own count, 48, 46, 50, and then everything
        // from maxRecords down to 1. Repeated counts cost little and change no result.
        std::vector<int> order = {zoneDayRecords(clock_, date, intervalSec_), whole, whole - 2,
                                  whole + 2};
        for (int count = maxRecords_; count >= 1; --count) order.push_back(count);
        return order;
    }

    const uint8_t* bytes_;
    int totalRecords_;
    int dayCount_;
    int maxRecords_;
    const Clock& clock_;
    int intervalSec_;
    std::vector<int> counts_;
    std::set<uint64_t> failed_;
};

// The values follow the seven time bytes, eight bytes each, at 7, 15, 23 and so on. They are read
// even when the time is not valid and stays empty.
ExchangeTotals readTotalsRecord(const uint8_t* at) {
    ExchangeTotals totals;
    totals.time = readTimeStamp7(at);
    for (int channel = 0; channel < ProfileChannelCount; ++channel)
        totals.values[static_cast<std::size_t>(channel)] = getDouble(at + 7 + 8 * channel);
    return totals;
}

// The header's fields and the closing records at the end of the file's bytes.
ExchangeFacts readExchangeFacts(const uint8_t* bytes, int64_t length) {
    ExchangeFacts facts;
    facts.headerTime = readTimeStamp7(bytes + ExchangeHeaderOffset::Time);
    facts.contentFlags = bytes[ExchangeHeaderOffset::ContentFlags];
    facts.mk = getInt32(bytes + ExchangeHeaderOffset::Mk);
    facts.kti = getFloat(bytes + ExchangeHeaderOffset::Kti);
    facts.ktu = getFloat(bytes + ExchangeHeaderOffset::Ktu);
    facts.dayCount = bytes[ExchangeHeaderOffset::DayCount];
    // Readings, when present, are the last record, and day totals stand directly before them. The
    // caller's length check covers just one closing record, so room for the second is tested here.
    int64_t end = length;
    if (facts.contentFlags & ExchangeImage::HasReadings) {
        end -= ClosingRecordBytes;
        facts.readings = readTotalsRecord(bytes + end);
    }
    if ((facts.contentFlags & ExchangeImage::HasDayEnergy) &&
        end - ClosingRecordBytes >= static_cast<int64_t>(ExchangeImage::HeaderSize))
        facts.dayTotals = readTotalsRecord(bytes + end - ClosingRecordBytes);
    return facts;
}

std::optional<double> slotValue(const uint8_t* at, double factor) {
    float stored = getFloat(at);
    // The blank marker is compared before scaling, since the factor could turn it into an ordinary
    // number.
    if (stored == BlankSlotValue) return std::nullopt;
    return factor * stored;
}

}  // namespace

// The product is taken in double to avoid float rounding; a kti of 20 and a ktu of 100 give 2000.
double readingsFactor(float kti, float ktu, bool withRatios) {
    return withRatios ? static_cast<double>(ktu) * static_cast<double>(kti) : 1.0;
}

// The day is tested against 31 only, not against the month's length as dayHeaderDate does.
std::optional<BrokenTime> readTimeStamp7(const uint8_t* at) {
    if (at[0] != 0x20) return std::nullopt;
    int year = fromBcd(at[1]), month = fromBcd(at[2]), day = fromBcd(at[3]);
    int hour = fromBcd(at[4]), minute = fromBcd(at[5]), second = fromBcd(at[6]);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    BrokenTime time;
    time.yearSince1900 = 100 + year;
    time.month = month - 1;
    time.dayOfMonth = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    time.isDst = -1;
    return time;
}

ProfileReadStatus readLoadProfile(const ExchangeImage& profile, const Clock& clock,
                                  bool withRatios, LoadProfile& out) {
    // Clearing first keeps results of an earlier file out of an early return. After Malformed, the
    // header fields and closing records are filled but days is empty.
    out = LoadProfile{};
    const uint8_t* bytes = profile.bytes;
    int64_t length = profile.exchangeLength;
    // This has to precede every read from bytes: the lower limit guarantees a header and one
    // closing record.
    if (length < static_cast<int64_t>(ExchangeImage::HeaderSize) + ClosingRecordBytes ||
        length > static_cast<int64_t>(ExchangeImage::Size))
        return ProfileReadStatus::NotExchange;

    out.serialNumber = getInt32(bytes + ExchangeHeaderOffset::SerialNumber);
    uint8_t flags = bytes[ExchangeHeaderOffset::ContentFlags];
    int interval = bytes[ExchangeHeaderOffset::ProfileIntervalMin];
    out.intervalMin = interval == 0 ? 30 : interval;
    out.file = readExchangeFacts(bytes, length);
    out.factor = readingsFactor(out.file.kti, out.file.ktu, withRatios);
    int dayCount = out.file.dayCount;
    if (!(flags & ExchangeImage::HasProfile) || dayCount == 0) return ProfileReadStatus::Read;

    int64_t profileBytes = length - static_cast<int64_t>(ExchangeImage::HeaderSize) -
                           ClosingRecordBytes -
                           ((flags & ExchangeImage::HasDayEnergy) ? ClosingRecordBytes : 0);
    int64_t recordBytes = profileBytes - int64_t{DayHeaderBytes} * dayCount;
    // The lower limit asks for one slot per day and also catches a negative size; the remainder
    // then shows whether whole slots fill the space.
    if (recordBytes < int64_t{SlotBytes} * dayCount || recordBytes % SlotBytes != 0)
        return ProfileReadStatus::Malformed;

    int intervalSec = out.intervalMin * 60;
    // Two half-hours more than a whole day: the day the clock goes back.
    int maxRecords = 86400 / intervalSec + 2;
    const uint8_t* start = bytes + ExchangeImage::HeaderSize;
    std::vector<int> counts;
    DaySplitter splitter(start, static_cast<int>(recordBytes / SlotBytes), dayCount,
                         maxRecords, clock, intervalSec);
    if (!splitter.split(counts)) return ProfileReadStatus::Malformed;

    const uint8_t* at = start;
    // The split has already proved every header valid and the counts equal to the total, so this
    // pass needs no checks of its own.
    for (int count : counts) {
        ProfileDay day;
        int32_t date = dayHeaderDate(at);
        day.year = date / 10000;
        day.month = date / 100 % 100;
        day.day = date % 100;
        day.midnight = localMidnight(clock, date);
        // This is the count the zone expects, which may differ from the number of intervals the
        // file holds for the day.
        day.zoneIntervals = zoneDayRecords(clock, date, intervalSec);
        at += DayHeaderBytes;
        for (int i = 0; i < count; ++i, at += SlotBytes) {
            // Slots carry no time, so the end follows from the position: at 30 minutes the first
            // ends 1800 seconds after midnight. Counting elapsed seconds keeps the steps even when
            // the local clock jumps.
            ProfileInterval interval = momentOf(clock, day.midnight + (i + 1) * intervalSec);
            for (int channel = 0; channel < ProfileChannelCount; ++channel)
                interval.values[static_cast<std::size_t>(channel)] =
                    slotValue(at + 4 * channel, out.factor);
            day.intervals.push_back(interval);
        }
        out.days.push_back(std::move(day));
    }
    return ProfileReadStatus::Read;
}

std::string isoLocalTime(const ProfileInterval& interval) {
    const BrokenTime& t = interval.endLocal;
    int offsetMin = interval.utcOffsetSec / 60;
    // The sign is taken before abs, so that -210 minutes prints as -03:30 and not with a sign in
    // each part.
    char sign = offsetMin < 0 ? '-' : '+';
    offsetMin = std::abs(offsetMin);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                  t.yearSince1900 + 1900, t.month + 1, t.dayOfMonth, t.hour, t.minute, t.second,
                  sign, offsetMin / 60, offsetMin % 60);
    return text;
}

std::string isoLocalTime(const Clock& clock, int32_t time) { return isoLocalTime(momentOf(clock, time)); }

const char* profileChannelKey(int channel) {
    constexpr const char* Keys[ProfileChannelCount] = {"activeImported", "activeExported",
                                                       "reactiveImported", "reactiveExported"};
    return channel >= 0 && channel < ProfileChannelCount ? Keys[channel] : "";
}

int32_t blankIntervalsUntil(const LoadProfile& profile, int32_t until) {
    int32_t blanks = 0;
    for (const ProfileDay& day : profile.days) {
        for (const ProfileInterval& interval : day.intervals) {
            // An interval ending exactly at until still counts.
            if (interval.endTime > until) continue;
            // One missing channel is enough to make the interval blank, and it counts once however
            // many are missing.
            bool blank = std::any_of(interval.values.begin(), interval.values.end(),
                                     [](const std::optional<double>& value) { return !value; });
            if (blank) ++blanks;
        }
    }
    return blanks;
}

}  // namespace kvelt
