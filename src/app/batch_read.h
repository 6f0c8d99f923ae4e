#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/cli_report.h"
#include "ui/window_controller.h"
#include "ui/meter_batch.h"

namespace kvelt {

// How one meter of kvelt-cli read-all ended, after an attempt.
struct MeterOutcome : MeterRead {
    int status = 0;  // as kvelt-cli read would exit
    // The read's messages, UTF-8, one line each (MeterRead keeps them as shown).
    std::vector<std::string> messageLines;
};
MeterOutcome meterOutcome(const MeterRead& read);

// How the meter's last attempt ended, by name: the poll's result ("Success", "NoAnswer", ...),
// "FileNotWritten" for a poll whose files were not all written, "Stopped" for a read a
// message stopped before its poll, "NotInRegister".
std::string meterResultName(const MeterOutcome& outcome);

// A run of read-all: every meter's outcome, in the order read, and when it ran.
struct BatchOutcome {
    std::vector<MeterOutcome> meters;
    int32_t startTime = 0;  // calendar seconds
    int32_t endTime = 0;
    BatchTotals totals;
};

// The batch on the window logic kvelt-cli runs, its messages printed as they come (see
// readMeterBatch). finished is called after every attempt.
BatchOutcome readAllMeters(const BatchPlan& plan, WindowController& window,
                           const std::function<void(const MeterOutcome&)>& finished);

// 0 every meter read, 101 some failed, 100 when no meter's poll ran at all (a message
// stopped every read, or there was nothing to read).
int batchExitStatus(const std::vector<MeterOutcome>& outcomes);
inline constexpr int ExitSomeMetersFailed = 101;

}  // namespace kvelt
