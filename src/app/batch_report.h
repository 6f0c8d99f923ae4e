#pragma once

#include <ostream>
#include <vector>

#include "app/batch_read.h"

namespace kvelt {

// One meter's attempt as a JSON object on one line, printed as it finishes.
void printMeterJsonLine(std::ostream& out, const MeterOutcome& outcome);
// The closing JSON line: counts, the serial numbers that failed, the exit status.
void printBatchSummaryJson(std::ostream& out, const std::vector<MeterOutcome>& outcomes, int status);
// The batch as a table, one meter a line, columns separated by tabs under a heading line.
void printBatchTable(std::ostream& out, const std::vector<MeterOutcome>& outcomes);

}  // namespace kvelt
