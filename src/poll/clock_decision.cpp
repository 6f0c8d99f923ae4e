#include "poll/clock_decision.h"

#include <algorithm>
#include <cstdlib>

namespace kvelt {

namespace {

constexpr int32_t SyncThresholdSec = 1200;
constexpr int32_t LargestCorrectionSec = 1200;
constexpr int32_t FirstHourAllowed = 4;
constexpr int32_t LastHourAllowed = 22;

// A correction must not carry the meter clock across a half-hour boundary. m is the meter
// minute, k the correction in whole minutes.
ClockDecision applyBoundaryRule(ClockDecision decision, int32_t m) {
    int32_t k = decision.correction / 60;
    if (decision.correction > 0) {
        if (m < 29 - k || (m >= 30 && m < 59 - k)) return decision;
        decision.waitMinutes = m < 30 ? 30 - m : 60 - m;
    } else if (decision.correction < 0) {
        int32_t a = -k;
        if ((a + 1 < m && m < 30) || (m > a + 30 && m > 30)) return decision;
        decision.waitMinutes = m < 30 ? a - m + 1 : a - m + 31;
    } else {
        return decision;
    }
    decision.outcome = ClockOutcome::AtBoundary;
    decision.write = false;
    return decision;
}

}  // namespace

ClockDecision decideClockCorrection(ClockCheckInput& input) {
    ClockDecision decision;
    if (input.correctionAllowed == 0 || input.computerHour > LastHourAllowed ||
        input.computerHour < FirstHourAllowed) {
        decision.outcome = ClockOutcome::Forbidden;
        return decision;
    }
    int64_t size = std::llabs(int64_t{input.deviation});
    if (size > SyncThresholdSec && input.syncMode) {
        decision.write = true;
        decision.correction = input.deviation;
        return decision;
    }
    decision.correction = input.deviation;
    if (size > input.maxCorrectionSec) {
        if (input.maxCorrectionSec > LargestCorrectionSec)
            input.maxCorrectionSec = LargestCorrectionSec;
        // A maximum of 0 or below allows no correction: the limited correction is then 0,
        // below any minimum. The stored maximum stays as typed.
        int64_t limit = std::max<int64_t>(input.maxCorrectionSec, 0);
        decision.correction = static_cast<int32_t>(input.deviation < 0 ? -limit : limit);
        decision.limited = true;
    }
    if (std::llabs(int64_t{decision.correction}) < input.minCorrectionSec) return decision;
    decision.write = true;
    return applyBoundaryRule(decision, input.meterMinute);
}

}  // namespace kvelt
