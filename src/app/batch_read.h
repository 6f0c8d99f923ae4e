#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/cli_report.h"
#include "ui/main_window.h"
#include "ui/meter_batch.h"

namespace kvelt {

// How one meter of kvelt-cli read-all ended, after an attempt.
struct MeterOutcome : MeterRead {
    int status = 0;  // as kvelt-cli read would exit
    // The read's messages, UTF-8, one line each (MeterRead keeps them as shown).
    std::vector<std::string> messageLines;
};
MeterOutcome meterOutcome(const MeterRead& read);

// The batch on the window logic kvelt-cli runs, its messages printed as they come (see
// readMeterBatch). finished is called after every attempt.
std::vector<MeterOutcome> readAllMeters(const BatchPlan& plan, MainWindow& window,
                                        const std::function<void(const MeterOutcome&)>& finished);

// 0 every meter read, 101 some failed, 100 when no meter's poll ran at all (a message
// stopped every read, or there was nothing to read).
int batchExitStatus(const std::vector<MeterOutcome>& outcomes);
inline constexpr int ExitSomeMetersFailed = 101;

}  // namespace kvelt
