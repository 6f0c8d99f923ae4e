/*
 * Turns the archive's oldest missing day into a count of days back from today, with today and the
 * days beyond the reach of a read left out.
 */
#include "ui/fill_gaps_depth.h"

#include "archive/archive_gaps.h"
#include <algorithm>

#include "ui/meter_batch.h"

namespace kvelt {

std::optional<int32_t> fillGapsDepth(ReadingsArchive& archive, const Clock& clock, int32_t serial) {
    int32_t today = localDateOf(clock, clock.now());
    std::optional<int32_t> oldest;
    if (!oldestGapDay(archive, serial, datePlusDays(today, -SinceLastMaxDepth), datePlusDays(today, -1), oldest) ||
        !oldest)
        return std::nullopt;
    // A gap three days ago gives 3.
    return std::clamp(daysBetween(*oldest, today), 1, SinceLastMaxDepth);
}

}  // namespace kvelt
