#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/broken_time.h"
#include "common/clock.h"
#include "common/current_meter.h"
#include "link/link_state.h"
#include "link/meter_readout.h"
#include "common/time_codecs.h"

namespace kvelt {

// What the parsers read besides the reply text and where they store what they find.
struct ReplyContext {
    const Clock& clock;
    BrokenTime& parsedTime;
    CurrentMeter& meter;
    MeterReadout& readout;
};

// The four channels' values of a reply; one the meter left blank or did not send is absent.
using ReplyTotals = std::array<std::optional<double>, 4>;
using ReplyIntervalValues = std::array<std::optional<float>, 4>;

// The sign-on reply in replyBuffer[0, receivedCount) identifies the meter of modemNumber.
// Writes a zero byte at receivedCount - 2.
bool checkSignOnReply(LinkState& link, std::string_view modemNumber);

// The parsers work in place on a zero-terminated reply text, cutting it with zero bytes.
// They never read past the terminating zero, whatever the meter sent.
void parseMeterInfoReply(ReplyContext& context, char* text);
void parseEnergyReply(ReplyContext& context, char* text);
// True when present, with the date in parsedTime and the four totals in totals.
// Absent: totals untouched and the year of parsedTime is the mark 32767.
bool parseDayEnergyReply(ReplyContext& context, char* text, ReplyTotals& totals);
// True when present, with the calendar time of the meter's clock in clockTime.
bool parseClockReply(ReplyContext& context, char* text, int32_t& clockTime);
// What one line of a profile day held.
struct ProfileLine {
    char dayStatus = 0;  // the header's day status ('.', '0' or '2'); 0 when it named none
    ReplyIntervalValues values;
    bool complete() const {
        for (const auto& value : values)
            if (!value) return false;
        return true;
    }
};
// One line of a profile day; index 1 is the day's header line, which also leaves the day's
// date, at midnight, in parsedTime.
ProfileLine parseProfileRecord(ReplyContext& context, char* line, int32_t index);
// The calendar end of the index-th half-hour of the day in parsedTime; nothing when the
// date cannot be converted or the time is out of range.
std::optional<int32_t> profileIntervalEnd(ReplyContext& context, int32_t index);

// Codecs.
// The text's digitCount characters right-aligned in fieldDigits (8 or 16) half-bytes,
// read as two's complement. Only the last fieldDigits characters count.
int64_t hexFieldToInteger(const char* text, std::size_t digitCount, int fieldDigits);

// activeFactor and reactiveFactor, the scales of the active and the reactive channels.
void computeScaleFactors(MeterReadout& readout);

}  // namespace kvelt
