#pragma once

#include <vector>

#include "archive/readings_archive.h"
#include "files/exchange_profile.h"

namespace kvelt {

// A meter's archived intervals in the shape of an exchange file's load profile, so that the
// exports and the chart show them as they show a file.

// One archived interval as a profile interval: its local end from the offset it was read
// with, its values multiplied by KTI × KTU of its read when withRatios.
ProfileInterval profileIntervalOf(const ArchivedInterval& archived, bool withRatios);

// The intervals as days of a load profile (intervalMin from their spacing, factor 1.0 or,
// with ratios, the first read's KTI × KTU for the shown text; the values are multiplied
// each by its own read's).
LoadProfile historyProfile(int32_t serial, const std::vector<ArchivedInterval>& intervals, bool withRatios);

// The rows of view --csv for the intervals: the same header, one row an interval.
std::string formatHistoryCsv(const std::vector<ArchivedInterval>& intervals, bool withRatios, char separator);

}  // namespace kvelt
