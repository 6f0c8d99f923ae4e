#pragma once

#include <optional>
#include <string>

#include "files/exchange_profile.h"

namespace kvelt {

// A profile value as the exports write it: the shortest text in fixed notation that reads
// back as the same number. Values as stored (factor 1.0) are written as the 32-bit floats
// the file holds, so 0.066574939 does not come out as 0.06657493859529495. A blank slot
// gives "".
std::string formatProfileValue(const std::optional<double>& value, double factor);

// One row per interval: the local end time in ISO 8601 with its UTC offset, then the four
// values (empty for a blank slot), after a header row; fields joined by separator, rows
// ended by LF.
std::string formatProfileCsv(const LoadProfile& profile, char separator);

// The header row, and one interval's row appended to csv (its values already multiplied by
// factor, which says how they are written).
std::string formatProfileCsvHeader(char separator);
void appendProfileCsvRow(std::string& csv, const ProfileInterval& interval, double factor, char separator);

}  // namespace kvelt
