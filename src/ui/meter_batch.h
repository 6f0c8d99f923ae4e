#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "ui/window_controller.h"
#include "ui/read_outcome.h"

namespace kvelt {

// Reading every meter of the register in turn, as the operator would one by one: for
// kvelt-cli read-all and the window's "Прочитать все приборы".

// The longest depth a read of the days since the last one asks for.
inline constexpr int32_t SinceLastMaxDepth = 45;

// The depth that reads every calendar day from the day of the last read (read again whole)
// up to today: the local dates' difference, at least 1, at most 45. A meter never read
// (lastReadTime 0) takes the settings' depth.
int32_t sinceLastDepth(const Clock& clock, int32_t lastReadTime, int32_t now, int32_t settingsDepth);

struct BatchPlan {
    std::vector<int32_t> serials;  // empty: every meter of the register, in table order
    bool sinceLast = false;
    int retries = 1;
    // When set, a meter's depth where it gives one (the days the archive lacks), before the
    // depth of sinceLast or the window.
    std::function<std::optional<int32_t>(int32_t serial)> depthFor;
};

// How one attempt at one meter ended.
struct MeterRead {
    int32_t serial = 0;
    std::string modem;  // UTF-8, as the window showed it for the meter
    int attempt = 0;    // 1 for the first read, 2 for the first retry, ...
    bool listed = true;  // false: the meter is not in list 1023, so it could not be read
    ReadOutcome outcome;  // of a listed meter's read
    // Intervals of the profile read that ended by the end of the read and hold no value in
    // some channel; set when the read wrote its exchange file.
    std::optional<int32_t> blankIntervals;
    std::vector<std::string> messages;  // code page 1251, as the read showed them

    bool succeeded() const { return listed && outcome.succeeded(); }
    // The clock deviation the register holds after a successful poll.
    std::optional<int32_t> clockDeviation() const {
        bool polled = listed && outcome.pollRan() && outcome.result == PollResult::Success;
        if (!polled || !outcome.registerEntry) return std::nullopt;
        return outcome.registerEntry->clockDeviationSec;
    }
};

// Where the messages of the reads go while the batch runs.
enum class BatchMessages {
    Shown,          // as a single read shows them (kvelt-cli prints them as they come)
    InProtocolList  // only onto the meter's line of list 1022: no message box stops the batch
};

// What the batch tells its caller while it runs.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    // Before each attempt: the index-th of count attempts of this pass.
    virtual void starting(int /*index*/, int /*count*/) {}
    // After each attempt, before the next read starts.
    virtual void finished(const MeterRead& /*read*/) {}
    // Asked between two reads; true ends the batch there.
    virtual bool stopRequested() { return false; }
};

// How many meters of a batch were read, failed, and were left unread by a stop.
struct BatchTotals {
    int read = 0;
    int failed = 0;
    int stopped = 0;
};

struct BatchResult {
    std::vector<MeterRead> meters;  // each meter's last attempt, in the order read
    bool stopped = false;           // stopRequested ended the batch before its end
    std::vector<int32_t> notReached;  // the meters a stop left before their first read
    int32_t startTime = 0;  // calendar seconds when the batch began and ended
    int32_t endTime = 0;

    BatchTotals totals() const;
};

// Reads the meters one after another as an operator would, through the handlers of the
// window's controls: chooses the meter's line in list 1023 (which fills modem number, KTI,
// KTU and MK from its register entry), takes the depth as a left depth field, and runs the
// read command. The depth is the one the window shows
// before the batch, or with sinceLast the days since the meter's last read; the window shows
// it again afterwards. Meters that failed are read again at the end, up to retries more
// times. List 1022 shows one line per attempt (meterReadLine) and the progress bar the
// batch's way through each pass; it ends with the totals and the meters that failed, shown
// again. The window's own logic gets its notifications back afterwards.
BatchResult readMeterBatch(const BatchPlan& plan, WindowController& window, BatchMessages messages,
                           BatchProgress& progress);

// The line of list 1022 for one attempt, in code page 1251: serial number, modem number,
// the result (days read, or what went wrong) and the read's messages.
std::string meterReadLine(const MeterRead& read);

// The closing line of list 1022: how many meters were read, failed and left by a stop.
std::string batchTotalsLine(const BatchTotals& totals);

// A message of the program as one line: its line ends become single spaces.
std::string singleLineText(std::string_view text);

}  // namespace kvelt
