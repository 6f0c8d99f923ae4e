#pragma once

#include <cstddef>
#include <cstdint>

namespace kvelt {

// The memory image of one exchange file, reused by every poll and by the viewer.
struct ExchangeImage {
    static constexpr std::size_t Size = 60000;
    static constexpr std::size_t HeaderSize = 27;   // left for the exchange header
    static constexpr std::size_t FileNameSize = 260; // a path of at most 259 characters

    // contentFlags bits
    static constexpr uint8_t HasProfile = 0x01;
    static constexpr uint8_t HasDayEnergy = 0x02;
    static constexpr uint8_t HasReadings = 0x04;

    uint8_t bytes[Size] = {};
    int32_t exchangeLength = 0;   // bytes in use
    uint8_t contentFlags = 0;
    uint8_t dayCount = 0;         // day blocks stored
    uint8_t exchangeReady = 0;    // flag
    char exchangeFileName[FileNameSize] = {};
};

}  // namespace kvelt
