// The replies that carry values: energy totals, dated totals, the clock and profile lines.

#include <cstring>

#include "common/number_readers.h"
#include "common/time_codecs.h"
#include "link/reply_fields.h"
#include "link/reply_parsers.h"
#include "link/value_codecs.h"

namespace kvelt {

namespace {

constexpr int ChannelCount = 4;
constexpr int TotalDigits = 16;    // digits of an energy total
constexpr int IntervalDigits = 8;  // digits of a profile value
constexpr int32_t ProfileStepSec = 1800;

// The date-time field that opens a dated reply. False when the meter has no such data
// (no field, a blank one, or "F"/"f" right after its "("): then the year of parsedTime
// carries the mark.
bool readLeadingDateTime(ReplyContext& context, ReplyText& reply) {
    char* open = reply.find('(');
    if (open == nullptr || open + 1 == reply.end() || open[1] == 'F' || open[1] == 'f') {
        context.parsedTime.yearSince1900 = NoYearMark;
        return false;
    }
    reply.moveTo(open);
    Field field = nextField(reply);
    if (field.kind == FieldKind::Missing) {
        // No ")": the date runs to the end of the text.
        field.text = std::string_view(open + 1, std::strlen(open + 1));
        reply.moveTo(reply.end());
    }
    if (field.text.empty()) {
        context.parsedTime.yearSince1900 = NoYearMark;
        return false;
    }
    DateTimeNumbers numbers = readDateTimeNumbers(field.text);
    storeDateTime(numbers, yearSince1900Of(numbers.year), context.parsedTime);
    return true;
}

}  // namespace

void parseEnergyReply(ReplyContext& context, char* text) {
    ReplyText reply(text);
    for (int channel = 0; channel < ChannelCount; ++channel) {
        Field field = nextField(reply);
        if (field.kind != FieldKind::Text) return;  // the remaining readings keep theirs
        int64_t raw = hexFieldToInteger(field.text.data(), field.text.size(), TotalDigits);
        context.meter.readings[channel] = energyValue(raw, channelFactor(context.readout, channel));
    }
}

bool parseDayEnergyReply(ReplyContext& context, char* text, ReplyTotals& totals) {
    ReplyText reply(text);
    if (!readLeadingDateTime(context, reply)) return false;
    // Values the reply lacks count as blank.
    for (int channel = 0; channel < ChannelCount; ++channel) {
        Field field = nextField(reply);
        std::optional<double>& total = totals[static_cast<std::size_t>(channel)];
        total.reset();
        if (!field.blank()) {
            int64_t raw = hexFieldToInteger(field.text.data(), field.text.size(), TotalDigits);
            total = energyValue(raw, channelFactor(context.readout, channel));
        }
    }
    return true;
}

bool parseClockReply(ReplyContext& context, char* text, int32_t& clockTime) {
    ReplyText reply(text);
    if (!readLeadingDateTime(context, reply)) return false;
    clockTime = context.clock.toCalendar(context.parsedTime);
    return true;
}

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The header line of a day: "(2024-03-05,32)" or "(2024-03-05)", one more character, then
// the values. Leaves the day's date, at midnight, in parsedTime and the reply at the first
// value field. Gives the day status the line names, or 0.
char readDayHeader(ReplyContext& context, ReplyText& reply) {
    BrokenTime& parsed = context.parsedTime;
    char dayStatus = 0;
    char* open = reply.find('(');
    char* fieldStart = open != nullptr ? open + 1 : reply.end();
    reply.moveTo(fieldStart);
    char* close = reply.find(')');
    if (close == nullptr) close = reply.end();
    std::string_view field(fieldStart, static_cast<std::size_t>(close - fieldStart));

    // Year and month, then the day before "," (a status follows) or before ")".
    std::size_t firstDash = field.find('-');
    std::size_t secondDash = firstDash == std::string_view::npos ? firstDash : field.find('-', firstDash + 1);
    std::string_view monthText = firstDash == std::string_view::npos ? std::string_view{} : field.substr(firstDash + 1);
    std::string_view dayText = secondDash == std::string_view::npos ? std::string_view{} : field.substr(secondDash + 1);
    parsed.yearSince1900 = yearSince1900Of(readInteger(field));
    parsed.month = monthIndexOf(readInteger(monthText));

    std::size_t comma = dayText.find(',');
    if (comma != std::string_view::npos) {
        parsed.dayOfMonth = readInteger(dayText.substr(0, comma));
        // The status is a character's code in two hexadecimal digits; the later test wins.
        std::string_view status = dayText.substr(comma + 1);
        if (contains(status, "2E")) dayStatus = '.';
        if (contains(status, "30")) dayStatus = '0';
        if (contains(status, "32")) dayStatus = '2';
    } else {
        int64_t day = int64_t{readInteger(dayText)} - 1;
        parsed.dayOfMonth = day < INT32_MIN ? INT32_MIN : static_cast<int32_t>(day);
        dayStatus = '0';
    }
    parsed.hour = 0;
    parsed.minute = 0;
    parsed.second = 0;

    if (close != reply.end()) *close = '\0';
    reply.moveTo(close);
    reply.skip(2);  // the ")" and the character after it
    return dayStatus;
}

}  // namespace

ProfileLine parseProfileRecord(ReplyContext& context, char* line, int32_t index) {
    ProfileLine read;
    ReplyText reply(line);
    if (index == 1) read.dayStatus = readDayHeader(context, reply);

    // Values follow each other as "(v)(v)(v)(v)"; a value the line lacks counts as blank.
    char* open = reply.find('(');
    reply.moveTo(open != nullptr ? open + 1 : reply.end());
    bool fieldsLeft = open != nullptr;
    for (int channel = 0; channel < ChannelCount; ++channel) {
        char* close = fieldsLeft ? reply.find(')') : nullptr;
        if (close == nullptr) {
            fieldsLeft = false;
            continue;
        }
        *close = '\0';
        std::size_t length = static_cast<std::size_t>(close - reply.position());
        if (length != 0) {
            auto raw = static_cast<int32_t>(hexFieldToInteger(reply.position(), length, IntervalDigits));
            read.values[static_cast<std::size_t>(channel)] =
                profileValue(raw, channelFactor(context.readout, channel));
        }
        reply.moveTo(close);
        reply.skip(2);  // the ")" and the "(" of the next value
    }
    return read;
}

std::optional<int32_t> profileIntervalEnd(ReplyContext& context, int32_t index) {
    int32_t dayStart = context.clock.toCalendar(context.parsedTime);
    int64_t end = int64_t{dayStart} + int64_t{index} * ProfileStepSec;
    if (dayStart == -1 || end < INT32_MIN || end > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(end);
}

}  // namespace kvelt
