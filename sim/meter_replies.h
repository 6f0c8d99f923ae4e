#pragma once

#include <string>
#include <string_view>

#include "common/broken_time.h"
#include "sim/civil_date.h"
#include "sim/meter_config.h"
#include "sim/profile_day.h"

namespace kvelt {

// The replies of a meter, laid out as the client reads them. Data replies are blocks from
// STX to ETX; the caller appends the checksum trailer (frame_trailer.h).

std::string signOnReply(std::string_view modemNumber);   // "/", the number, CR, LF
std::string ackReply();                                  // ACK, CR
std::string nakReply();                                  // NAK, CR

// "0:1": (serial)(version)(clock)(interval) and four unused blank fields. A null clock
// gives a blank clock field.
std::string identityBlock(const MeterConfig& meter, const BrokenTime* clock);
// "1:2": four fields of 16 hexadecimal digits.
std::string totalsBlock(const FourFields& totals);
// "1:3": the date at 00:00:00 and four totals; without data, a date field of "F" digits.
std::string dayTotalsBlock(bool present, const CivilDate& date, const FourFields& totals);
// A clock write answered with the meter's clock.
std::string clockBlock(const BrokenTime& clock);
// A profile day: STX, the header line "(YYYY-MM-DD,SS)", one separator character and the
// first line's fields, CR LF; STX and a line the client passes over, CR LF; then STX and
// the fields of every other line, CR LF, the last one closed by ETX instead. maxLines
// (when not negative) keeps only that many of the day's lines.
std::string profileDayBlock(const CivilDate& date, const ProfileDay& day, int maxLines = -1);

// The date-time field "(YYYY-MM-DD,hh:mm:ss)".
std::string dateTimeField(const BrokenTime& time);

}  // namespace kvelt
