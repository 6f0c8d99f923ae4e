#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/broken_time.h"

namespace kvelt {

// Packed BCD of the low byte of value: (value div 10) * 16 + value mod 10, cut to one byte.
uint8_t toBcd(int32_t value);

// TimeStamp7: 0x20, then toBcd of year - 2000, month 1..12, day, hour, minute, second.
inline constexpr std::size_t TimeStamp7Size = 7;
void writeTimeStamp7(uint8_t* destination, const BrokenTime& time);

// The program's one date-time text: "2024.03.05 09:07:03" followed by LF and CR.
struct DateTimeText {
    char text[96] = {};
    std::size_t length = 0;
    std::string_view view() const { return {text, length}; }
};
DateTimeText formatDateTime(const BrokenTime& time);

}  // namespace kvelt
