#pragma once

#include <cstdint>
#include <string_view>

namespace kvelt {

// Numbers as the operator types them into fields: leading blanks and one sign allowed,
// reading stops at the first other character, a text without digits gives 0.
// Reading also stops at a zero byte.

// Decimal integer; a value beyond the 32-bit range is clamped to it.
int32_t readInteger(std::string_view text);

// Decimal fraction: digits with an optional point and fraction part and an optional
// exponent ("e" or "E", an optional sign, digits). No hexadecimal, no inf or nan;
// independent of the C locale.
double readDecimal(std::string_view text);

}  // namespace kvelt
