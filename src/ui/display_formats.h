#pragma once

#include <cstdint>
#include <string>

namespace kvelt {

// The window's display formats, independent of the C locale (a window toolkit may change
// LC_NUMERIC): ratios with three decimals, readings with five, integers in plain decimal.
std::string formatRatio(double value);    // "%.3f"
std::string formatReading(double value);  // "%.5f"
std::string formatInteger(int32_t value);

// The factor the readings are shown with: KTI × KTU, the product of the two floats kept
// exactly in double precision, when the readings are shown with ratios; 1.0 otherwise.
double readingsFactor(float kti, float ktu, bool withRatios);

}  // namespace kvelt
