#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "files/meter_register.h"

namespace kvelt {

// Why a scan stopped before it probed the line; None when it probed.
enum class ScanStop : uint8_t {
    None,
    NoLine,         // no port or no speed chosen
    PortNotOpened,
};

// A meter that answered the scan.
struct FoundMeter {
    int modemNumber = 0;  // 1..99
    int32_t serialNumber = 0;
};

// What one scan of the line did, as data: the window lists it, kvelt-cli prints it.
struct ScanOutcome {
    ScanStop stop = ScanStop::NoLine;
    std::vector<FoundMeter> found;  // as the meter list shows them: serial numbers sorted as text
    // How many meters the list counts; none when no list was made (the register is empty).
    std::optional<int32_t> listedCount;
    bool registerFull = false;      // probing stopped: the register took no more meters
    // The first meter found as the register holds it after the scan (the current meter).
    std::optional<MeterDescription> firstMeter;

    bool probed() const { return stop == ScanStop::None; }
};

}  // namespace kvelt
