#pragma once

#include <cstdint>
#include <optional>

#include "archive/readings_archive.h"
#include "common/clock.h"

namespace kvelt {

// The depth that reads a meter from the oldest day the archive lacks of it, looking back as
// far as a read reaches (45 days) and up to yesterday; none when it lacks no day there (or
// holds nothing of the meter), so that the meter is read as since its last read.
std::optional<int32_t> fillGapsDepth(ReadingsArchive& archive, const Clock& clock, int32_t serial);

}  // namespace kvelt
