#pragma once

#include <cstdint>
#include <string>

#include "common/broken_time.h"

namespace kvelt {

// The window's display formats, independent of the C locale (a window toolkit may change
// LC_NUMERIC): ratios with three decimals, readings with five, integers in plain decimal.
std::string formatRatio(double value);    // "%.3f"
std::string formatReading(double value);  // "%.5f"
std::string formatInteger(int32_t value);

// A local time as the program's date-time text shows it, without its line end:
// "2003.07.01 09:05:00" (lists 1015 and 1050).
std::string formatShownDateTime(const BrokenTime& time);


}  // namespace kvelt
