#pragma once

#include <cstdint>

#include "poll/poll_record.h"

namespace kvelt {

// What the clock check weighs: the deviation D (computer minus meter, seconds), the minute
// of the meter clock, the hour of the computer clock and the operator's limits.
struct ClockCheckInput {
    int32_t deviation = 0;
    int32_t meterMinute = 0;
    int32_t computerHour = 0;
    int32_t correctionAllowed = 1;
    int32_t minCorrectionSec = 0;
    int32_t maxCorrectionSec = 0;  // lowered to 1200 when a larger value limits D
    bool syncMode = false;
};

struct ClockDecision {
    ClockOutcome outcome = ClockOutcome::NoCorrection;  // NoCorrection also when the clock is written
    bool write = false;
    // The correction D' to make: D itself, or D limited to the maximum. When limited the
    // target is the meter clock plus it, otherwise the computer time.
    int32_t correction = 0;
    bool limited = false;
    int32_t waitMinutes = 0;
};

// Whether and how far the meter clock may be set. May lower input.maxCorrectionSec.
ClockDecision decideClockCorrection(ClockCheckInput& input);

}  // namespace kvelt
