#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_report.h"
#include "common/clock.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/main_window.h"

namespace kvelt {

// The longest depth a read of the days since the last one asks for.
inline constexpr int32_t SinceLastMaxDepth = 45;

// The depth that reads every calendar day from the day of the last read (read again whole)
// up to today: the local dates' difference, at least 1, at most 45. A meter never read
// (lastReadTime 0) takes the settings' depth.
int32_t sinceLastDepth(const Clock& clock, int32_t lastReadTime, int32_t now, int32_t settingsDepth);

// How one meter of a batch ended, after its last attempt.
struct MeterOutcome {
    int32_t serial = 0;
    std::string modem;  // UTF-8, as the window showed it for the meter
    int attempt = 0;    // 1 for the first read, 2 for the first retry, ...
    bool listed = true;  // false: the meter is not in list 1023, so it could not be read
    int status = 0;      // as kvelt-cli read would exit
    ReadFacts facts;
    std::optional<int32_t> daysRead;
    std::optional<int32_t> daysLeft;
    std::optional<std::string> clockDeviation;
    std::vector<std::string> messages;  // UTF-8, one line each

    bool succeeded() const { return listed && status == 0; }
};

struct BatchPlan {
    std::vector<int32_t> serials;  // empty: every meter of the register, in table order
    bool sinceLast = false;
    int retries = 1;
};

// Reads the meters one after another as an operator would: chooses the meter's line in list
// 1023 (which fills modem number, KTI, KTU and MK from its register entry), types the depth
// and clicks "Чтение счетчика". The depth is the one the window showed before the batch,
// or with sinceLast the days since the meter's last read. Meters that failed are read again
// at the end, up to retries more times. finished is called after every attempt.
std::vector<MeterOutcome> readAllMeters(const BatchPlan& plan, MainWindow& window,
                                        HeadlessControls& controls,
                                        const std::function<void(const MeterOutcome&)>& finished);

// 0 every meter read, 101 some failed, 100 when no meter's poll ran at all (a message
// stopped every read, or there was nothing to read).
int batchExitStatus(const std::vector<MeterOutcome>& outcomes);
inline constexpr int ExitSomeMetersFailed = 101;

}  // namespace kvelt
