#pragma once

#include <cstdint>

#include "common/broken_time.h"

namespace kvelt {

// What the reply parsers read from a meter and the inputs they need besides the reply.
// The poll record extends it, so these fields are the poll's own. The profile's bookkeeping
// (where a line goes, which time it moves) is the poll's: a profile line's parser returns
// what the line held.
struct MeterReadout {
    // The computer clock as last taken by the poll.
    int32_t pollClockTime = 0;
    BrokenTime pollClock;

    // Identity reply ("0:1").
    char softwareVersion[6] = {};   // "1.2.3" and a zero
    int32_t meterClockTime = 0;
    BrokenTime meterClock;
    uint8_t profileIntervalMin = 0;

    // Scales of the active and the reactive channels, computed before every read.
    float activeFactor = 0.0f;
    float reactiveFactor = 0.0f;
};

}  // namespace kvelt
