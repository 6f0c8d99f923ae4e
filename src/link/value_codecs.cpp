// Hexadecimal value fields and the channel scales.

#include "link/value_codecs.h"

#include "common/base36.h"
#include "link/reply_parsers.h"

namespace kvelt {

namespace {

// "0".."9" and "A".."E" count as their value; anything else, "F" and lower case included,
// counts as 15.
unsigned halfByteOf(char c) {
    for (unsigned i = 0; i < 15; ++i)
        if (Base36Digits[i] == c) return i;
    return 15;
}

}  // namespace

// Only the last fieldDigits digits count. A shorter text acts as if padded with zeros, so its sign
// bit stays clear: with fieldDigits 8, "FFFFFFFF" gives -1 but "FFFF" gives 65535. An empty text
// gives 0.
int64_t hexFieldToInteger(const char* text, std::size_t digitCount, int fieldDigits) {
    if (fieldDigits < 1) return 0;
    if (fieldDigits > 16) fieldDigits = 16;
    auto width = static_cast<std::size_t>(fieldDigits);
    std::size_t first = digitCount > width ? digitCount - width : 0;
    uint64_t value = 0;
    for (std::size_t i = first; i < digitCount; ++i) value = (value << 4) | halfByteOf(text[i]);
    // Two's complement of fieldDigits * 4 bits.
    unsigned bits = 4 * static_cast<unsigned>(fieldDigits);
    // At 16 digits the value fills all 64 bits and the cast below yields the sign; a shift by 64
    // would be undefined.
    if (bits < 64 && (value >> (bits - 1)) & 1) value |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(value);
}

// channelFactor hands out the two factors stored here. Divisor comes to 58980600, which fits
// int32_t.
void computeScaleFactors(MeterReadout& readout) {
    constexpr float FullScale = 3926.63f;
    constexpr int32_t Divisor = 32767 * 1800;
    readout.activeFactor =
        static_cast<float>(static_cast<long double>(FullScale) / static_cast<long double>(Divisor));
    const float perInterval = 1.0f / 1800.0f;
    readout.reactiveFactor = 0.1f * perInterval;
}

float channelFactor(const MeterReadout& readout, int channel) {
    return channel < ReactiveImported ? readout.activeFactor : readout.reactiveFactor;
}

double energyValue(int64_t raw, float factor) {
    return static_cast<double>(static_cast<long double>(raw) * factor * static_cast<long double>(0.0005));
}

// The constant is twice energyValue's: raw 2000 at factor 1 gives 2 here, 1 there.
float profileValue(int32_t raw, float factor) {
    return static_cast<float>(static_cast<long double>(raw) * factor * static_cast<long double>(0.001));
}

}  // namespace kvelt
