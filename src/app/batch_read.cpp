#include "app/batch_read.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/cli_options.h"
#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/meter_register.h"
#include "ui/display_formats.h"

namespace kvelt {

namespace {

// Days since 1970-01-01 of a local date.
int64_t localDayNumber(const Clock& clock, int32_t calendarTime) {
    BrokenTime local = clock.toLocal(calendarTime);
    using namespace std::chrono;
    year_month_day date{year{local.yearSince1900 + 1900}, month{static_cast<unsigned>(local.month + 1)},
                        day{static_cast<unsigned>(local.dayOfMonth)}};
    return sys_days{date}.time_since_epoch().count();
}

int listLineOf(const HeadlessControls& controls, int32_t serial) {
    for (int index = 0; index < controls.lineCount(MeterList); ++index)
        if (readInteger(controls.line(MeterList, index)) == serial) return index;
    return -1;
}

std::optional<std::string> firstLine(const HeadlessControls& controls, ControlId list) {
    if (controls.lineCount(list) == 0 || controls.line(list, 0).empty()) return std::nullopt;
    return cp1251ToUtf8(controls.line(list, 0));
}

MeterOutcome readOneMeter(int32_t serial, const std::string& batchDepth, bool sinceLast,
                          MainWindow& window, HeadlessControls& controls) {
    Workspace& workspace = window.workspace();
    MeterOutcome outcome;
    outcome.serial = serial;
    int line = listLineOf(controls, serial);
    if (line < 0) {
        outcome.listed = false;
        outcome.status = ExitStoppedByMessage;
        outcome.messages.push_back("not in the meter register");
        return outcome;
    }
    std::size_t firstMessage = controls.messages().size();
    controls.chooseLine(MeterList, line);
    outcome.modem = cp1251ToUtf8(controls.text(ModemEdit));

    std::string depth = batchDepth;
    if (sinceLast) {
        const MeterDescription* entry = findBySerial(workspace.meterRegister, serial);
        int32_t lastRead = entry != nullptr ? entry->lastReadTime : 0;
        depth = formatInteger(sinceLastDepth(workspace.clock, lastRead, workspace.clock.now(),
                                             readInteger(batchDepth)));
    }
    controls.type(DepthEdit, depth);
    controls.leave(DepthEdit);

    controls.click(ReadButton);
    outcome.facts = readFacts(workspace, window.lastPollRan(), controls, firstMessage);
    outcome.status = readExitStatus(outcome.facts);
    bool succeeded = outcome.facts.pollRan && outcome.facts.result == PollResult::Success;
    if (succeeded && !outcome.facts.clockOnly) {
        // The poll leaves days left = depth - days read + 1, the depth lowered for each day
        // the meter refused.
        int32_t left = readInteger(workspace.poll.daysLeftText);
        outcome.daysLeft = left;
        outcome.daysRead = workspace.poll.depth - left + 1;
    }
    // After a failed poll the list still shows the deviation of the register entry.
    if (succeeded) outcome.clockDeviation = firstLine(controls, ClockDeviationList);
    for (std::size_t i = firstMessage; i < controls.messages().size(); ++i)
        outcome.messages.push_back(messageLine(controls.messages()[i]));
    return outcome;
}

}  // namespace

int32_t sinceLastDepth(const Clock& clock, int32_t lastReadTime, int32_t now, int32_t settingsDepth) {
    if (lastReadTime == 0) return settingsDepth;
    int64_t days = localDayNumber(clock, now) - localDayNumber(clock, lastReadTime);
    return static_cast<int32_t>(std::clamp<int64_t>(days, 1, SinceLastMaxDepth));
}

std::vector<MeterOutcome> readAllMeters(const BatchPlan& plan, MainWindow& window,
                                        HeadlessControls& controls,
                                        const std::function<void(const MeterOutcome&)>& finished) {
    Workspace& workspace = window.workspace();
    std::vector<int32_t> serials = plan.serials;
    if (serials.empty()) {
        for (int i = 0; i < workspace.meterRegister.count; ++i)
            serials.push_back(workspace.meterRegister.entries[i].serialNumber);
    }
    // The depth the window shows before the batch; each read may leave its days left there.
    const std::string batchDepth = controls.text(DepthEdit);

    std::vector<MeterOutcome> outcomes;
    for (int32_t serial : serials) {
        outcomes.push_back(readOneMeter(serial, batchDepth, plan.sinceLast, window, controls));
        outcomes.back().attempt = 1;
        finished(outcomes.back());
    }
    for (int round = 1; round <= plan.retries; ++round) {
        for (MeterOutcome& outcome : outcomes) {
            if (outcome.succeeded() || !outcome.listed) continue;
            outcome = readOneMeter(outcome.serial, batchDepth, plan.sinceLast, window, controls);
            outcome.attempt = round + 1;
            finished(outcome);
        }
    }
    return outcomes;
}

int batchExitStatus(const std::vector<MeterOutcome>& outcomes) {
    bool anyPoll = std::any_of(outcomes.begin(), outcomes.end(),
                               [](const MeterOutcome& o) { return o.facts.pollRan; });
    if (!anyPoll) return ExitStoppedByMessage;
    bool allRead = std::all_of(outcomes.begin(), outcomes.end(),
                               [](const MeterOutcome& o) { return o.succeeded(); });
    return allRead ? 0 : ExitSomeMetersFailed;
}

}  // namespace kvelt
