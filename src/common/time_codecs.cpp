/*
 * Turns a BrokenTime into seven packed bytes or one line of text. Neither form checks the ranges
 * of the fields.
 */
#include "common/time_codecs.h"

#include <cstdio>

namespace kvelt {

uint8_t toBcd(int32_t value) {
    unsigned low = static_cast<uint8_t>(value);
    // 37 gives 3 * 16 + 7 = 0x37; from 160 on the tens no longer fit, and 160 gives 0.
    return static_cast<uint8_t>((low / 10) * 16 + low % 10);
}

void writeTimeStamp7(uint8_t* destination, const BrokenTime& time) {
    destination[0] = 0x20;
    // Only the low byte counts, so the sums are taken in 64 bits where they cannot overflow.
    destination[1] = toBcd(static_cast<int32_t>((time.yearSince1900 - 100LL) & 0xFF));
    destination[2] = toBcd(static_cast<int32_t>((time.month + 1LL) & 0xFF));
    destination[3] = toBcd(time.dayOfMonth);
    destination[4] = toBcd(time.hour);
    destination[5] = toBcd(time.minute);
    destination[6] = toBcd(time.second);
}

DateTimeText formatDateTime(const BrokenTime& time) {
    DateTimeText out;
    int n = std::snprintf(out.text, sizeof out.text, "%lld.%02lld.%02d %02d:%02d:%02d\n\r",
                          time.yearSince1900 + 1900LL, time.month + 1LL, time.dayOfMonth,
                          time.hour, time.minute, time.second);
    // Six 32-bit fields and the separators take at most 73 characters, so n is never a cut length.
    out.length = n < 0 ? 0 : static_cast<std::size_t>(n);
    return out;
}

}  // namespace kvelt
