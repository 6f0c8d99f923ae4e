/*
 * Runs a batch of meter reads and puts the results into the command line's terms: exit statuses,
 * message lines and result names. readAllMeters() converts each read twice through meterOutcome(),
 * once for the callback as a meter finishes and once for the returned list. batchExitStatus() then
 * reduces such a list to one status.
 */
#include "app/batch_read.h"

#include <algorithm>

#include "app/cli_options.h"

namespace kvelt {

namespace {

class CliBatchProgress : public BatchProgress {
public:
    explicit CliBatchProgress(const std::function<void(const MeterOutcome&)>& finished)
        : finished_(finished) {}
    void finished(const MeterRead& read) override { finished_(meterOutcome(read)); }

private:
    // Refers to the caller's function without copying it, so this object must not outlive the call
    // that made it.
    const std::function<void(const MeterOutcome&)>& finished_;
};

}  // namespace

MeterOutcome meterOutcome(const MeterRead& read) {
    MeterOutcome outcome;
    // Copies the base part only; the fields MeterOutcome adds keep their defaults until set below.
    static_cast<MeterRead&>(outcome) = read;
    // Such a meter has no poll to judge, so its outcome is not consulted.
    if (!read.listed) {
        outcome.status = ExitStoppedByMessage;
        outcome.messageLines.push_back("not in the meter register");
        return outcome;
    }
    outcome.status = readExitStatus(read.outcome);
    for (const std::string& message : read.messages) outcome.messageLines.push_back(messageLine(message));
    return outcome;
}

// The order of tests matters: a poll result means something only for a listed meter whose poll
// ran, and a successful poll with a non-zero status means the file was not written.
std::string meterResultName(const MeterOutcome& outcome) {
    if (!outcome.listed) return "NotInRegister";
    if (!outcome.outcome.pollRan()) return "Stopped";
    if (outcome.outcome.result == PollResult::Success && outcome.status != 0) return "FileNotWritten";
    return std::string(pollResultName(outcome.outcome.result));
}

BatchOutcome readAllMeters(const BatchPlan& plan, WindowController& window,
                           const std::function<void(const MeterOutcome&)>& finished) {
    CliBatchProgress progress(finished);
    BatchResult batch = readMeterBatch(plan, window, BatchMessages::Shown, progress);
    BatchOutcome outcome;
    for (const MeterRead& read : batch.meters) outcome.meters.push_back(meterOutcome(read));
    outcome.startTime = batch.startTime;
    outcome.endTime = batch.endTime;
    outcome.totals = batch.totals();
    return outcome;
}

int batchExitStatus(const std::vector<MeterOutcome>& outcomes) {
    bool anyPoll = std::any_of(outcomes.begin(), outcomes.end(),
                               [](const MeterOutcome& o) { return o.listed && o.outcome.pollRan(); });
    // Tested first because all_of is true for an empty list, which would otherwise count as
    // success.
    if (!anyPoll) return ExitStoppedByMessage;
    bool allRead = std::all_of(outcomes.begin(), outcomes.end(),
                               [](const MeterOutcome& o) { return o.succeeded(); });
    return allRead ? 0 : ExitSomeMetersFailed;
}

}  // namespace kvelt
