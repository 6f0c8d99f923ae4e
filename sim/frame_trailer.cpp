/*
 * Computes a block's checksum, writes it as two characters and, for replies, closes the block with
 * them and a CR.
 */
#include "sim/frame_trailer.h"

#include <cstdint>

#include "link/exchange.h"

namespace kvelt {

namespace {

std::string digitsOf(uint8_t checksum) {
    ChecksumDigits digits = checksumDigitsOf(checksum);
    return {digits.high, digits.low};
}

uint8_t checksumOf(std::string_view block) {
    return frameChecksum(reinterpret_cast<const uint8_t*>(block.data()), block.size());
}

}  // namespace

std::string checksumDigits(std::string_view block) {
    return digitsOf(checksumOf(block));
}

void appendChecksumTrailer(std::string& block, bool wrong) {
    uint8_t checksum = checksumOf(block);
    // The cast wraps 0xFF to 0x00, so the value differs from the right one in every case.
    if (wrong) checksum = static_cast<uint8_t>(checksum + 1);
    block += digitsOf(checksum);
    block += '\r';
}

}  // namespace kvelt
