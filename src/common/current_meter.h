#pragma once

#include <cstdint>

namespace kvelt {

// Channel order of every set of four energy values.
enum Channel { ActiveImported = 0, ActiveExported = 1, ReactiveImported = 2, ReactiveExported = 3 };

// The working values of the meter being worked on.
struct CurrentMeter {
    int32_t serialNumber = 0;
    char modemNumber[3] = {};  // at most two characters (code page 1251) and a zero
    float kti = 0.0f;
    float ktu = 0.0f;
    int32_t mk = 0;
    uint8_t withRatios = 0;     // readings are shown multiplied by kti * ktu
    double readings[4] = {};    // kWh and kvarh, in channel order
};

}  // namespace kvelt
