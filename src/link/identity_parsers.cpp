// The sign-on reply and the meter's identity reply to "0:1".

#include <climits>
#include <cstring>

#include "common/number_readers.h"
#include "link/reply_fields.h"
#include "link/reply_parsers.h"

namespace kvelt {

namespace {

constexpr int32_t EarliestMeterYear = 105;  // 2005, as years since 1900
constexpr int32_t LatestMeterYear = 135;    // 2035
constexpr uint8_t DefaultProfileIntervalMin = 30;
constexpr int IdentityFieldCount = 8;

// "V1.2.3" gives "1.2.3": the 2nd, 4th and 6th characters joined by points. Characters
// the field does not have are taken as "0".
void storeSoftwareVersion(const Field& field, char (&version)[6]) {
    auto characterAt = [&](std::size_t index) {
        return index < field.text.size() ? field.text[index] : '0';
    };
    version[0] = characterAt(1);
    version[1] = '.';
    version[2] = characterAt(3);
    version[3] = '.';
    version[4] = characterAt(5);
    version[5] = '\0';
}

void storeMeterClock(ReplyContext& context, const Field& field) {
    BrokenTime& parsed = context.parsedTime;
    MeterReadout& readout = context.readout;
    if (field.blank()) {
        // The clock was not read: the year carries the mark, the calendar time stays.
        parsed.yearSince1900 = NoYearMark;
        readout.meterClock = parsed;
        return;
    }
    DateTimeNumbers numbers = readDateTimeNumbers(field.text);
    int64_t yearSince1900 = int64_t{numbers.year} - 1900;
    if (yearSince1900 < EarliestMeterYear || yearSince1900 > LatestMeterYear)
        yearSince1900 = readout.pollClock.yearSince1900;
    storeDateTime(numbers, static_cast<int32_t>(yearSince1900), parsed);
    readout.meterClock = parsed;
    readout.meterClockTime = context.clock.toCalendar(parsed);
    if (readout.meterClockTime == -1) return;  // not representable: no hour to compare
    // The conversion uses the daylight-saving flag parsedTime holds from its last
    // conversion; when that flag does not fit the date the time comes back an hour off.
    // It is taken back to the hour the meter sent: an hour earlier as a rule, an hour later
    // when the converted time is an hour behind (a summer flag left on a winter date).
    int64_t shownHour = context.clock.toLocal(readout.meterClockTime).hour;
    int64_t hoursAhead = (shownHour - readout.meterClock.hour) % 24;
    if (hoursAhead < 0) hoursAhead += 24;
    if (hoursAhead == 0) return;
    int64_t corrected = int64_t{readout.meterClockTime} + (hoursAhead == 23 ? 3600 : -3600);
    if (corrected >= INT32_MIN && corrected <= INT32_MAX) readout.meterClockTime = static_cast<int32_t>(corrected);
}

}  // namespace

bool checkSignOnReply(LinkState& link, std::string_view modemNumber) {
    std::size_t n = link.receivedCount < LinkState::ReplySize ? link.receivedCount
                                                              : LinkState::ReplySize;
    if (n < 3) return false;
    // The last two bytes (normally CR, LF) do not count.
    link.replyBuffer[n - 2] = 0;
    const auto* slash = static_cast<const uint8_t*>(std::memchr(link.replyBuffer, '/', n - 2));
    if (slash == nullptr) return false;
    const char* number = reinterpret_cast<const char*>(slash + 1);
    return std::string_view(number, std::strlen(number)) == modemNumber;
}

void parseMeterInfoReply(ReplyContext& context, char* text) {
    ReplyText reply(text);
    // A field the reply lacks is taken as blank.
    Field fields[IdentityFieldCount];
    for (Field& field : fields) field = nextField(reply);

    context.meter.serialNumber = fields[0].blank() ? 0 : readInteger(fields[0].text);
    storeSoftwareVersion(fields[1], context.readout.softwareVersion);
    storeMeterClock(context, fields[2]);
    context.readout.profileIntervalMin =
        fields[3].blank() ? DefaultProfileIntervalMin : static_cast<uint8_t>(readInteger(fields[3].text));
}

}  // namespace kvelt
