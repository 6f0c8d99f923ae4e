/*
 * Sums a frame's bytes modulo 256, leaving out FFh and Cr, and splits the sum into two digits: B7h
 * gives Base36Digits[11] and Base36Digits[7].
 */
#include "link/exchange.h"

#include "common/base36.h"

namespace kvelt {

uint8_t frameChecksum(const uint8_t* bytes, std::size_t count) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0xFF && bytes[i] != Cr) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

ChecksumDigits checksumDigitsOf(uint8_t checksum) {
    return {Base36Digits[checksum >> 4], Base36Digits[checksum & 0x0F]};
}

}  // namespace kvelt
