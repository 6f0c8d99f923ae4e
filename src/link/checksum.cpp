#include "link/exchange.h"

namespace kvelt {

uint8_t frameChecksum(const uint8_t* bytes, std::size_t count) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (bytes[i] != 0xFF && bytes[i] != Cr) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

}  // namespace kvelt
