#include "ui/meter_batch.h"

#include <algorithm>
#include <chrono>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "ui/batch_controls.h"
#include "ui/display_formats.h"
#include "files/exchange_profile.h"
#include "ui/meter_list_handlers.h"
#include "ui/parameter_handlers.h"
#include "ui/read_command.h"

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

int listLineOf(const Controls& controls, int32_t serial) {
    for (int index = 0; index < controls.lineCount(MeterList); ++index)
        if (readInteger(controls.line(MeterList, index)) == serial) return index;
    return -1;
}

// While the batch runs, the texts the handlers set raise their notifications here, and the
// handlers they set off work on the batch's controls; the window's own logic gets them back
// after. The operator's input waits for the batch's end, so nothing else arrives.
class NotificationsDuringBatch : public ControlEvents {
public:
    NotificationsDuringBatch(WindowController& window, Controls& batchControls)
        : window_(window), batchControls_(batchControls) {
        window_.controls().setEvents(this);
    }
    ~NotificationsDuringBatch() override { window_.controls().setEvents(&window_); }
    NotificationsDuringBatch(const NotificationsDuringBatch&) = delete;
    NotificationsDuringBatch& operator=(const NotificationsDuringBatch&) = delete;

    void textChanged(ControlId id) override {
        if (id == ModemEdit) modemNumberTyped(window_.workspace(), batchControls_);
        if (id == SerialEdit) serialNumberTyped(window_.workspace(), batchControls_);
    }
    void clicked(ControlId) override {}
    void focusLost(ControlId) override {}
    void selectionChanged(ControlId) override {}
    void doubleClicked(ControlId) override {}

private:
    WindowController& window_;
    Controls& batchControls_;
};

// The intervals of the profile in the buffer that had ended by now and miss a value.
std::optional<int32_t> blankIntervalsRead(const Workspace& workspace) {
    LoadProfile profile;
    if (readLoadProfile(workspace.profile, workspace.clock, false, profile) != ProfileReadStatus::Read)
        return std::nullopt;
    return blankIntervalsUntil(profile, workspace.clock.now());
}

MeterRead readOneMeter(int32_t serial, const std::string& batchDepth, const BatchPlan& plan,
                       Workspace& workspace, BatchControls& controls) {
    MeterRead read;
    read.serial = serial;
    int line = listLineOf(controls, serial);
    if (line < 0) {
        read.listed = false;
        return read;
    }
    controls.selectLine(MeterList, line);
    selectMeter(workspace, controls);
    read.modem = cp1251ToUtf8(controls.text(ModemEdit));

    std::string depth = batchDepth;
    std::optional<int32_t> planned = plan.depthFor ? plan.depthFor(serial) : std::nullopt;
    if (planned) {
        depth = formatInteger(*planned);
    } else if (plan.sinceLast) {
        const MeterDescription* entry = findBySerial(workspace.meterRegister, serial);
        int32_t lastRead = entry != nullptr ? entry->lastReadTime : 0;
        depth = formatInteger(sinceLastDepth(workspace.clock, lastRead, workspace.clock.now(),
                                             readInteger(batchDepth)));
    }
    controls.setText(DepthEdit, depth);
    depthLeft(workspace, controls);

    read.outcome = readMeter(workspace, controls);
    read.messages = controls.takeMessages();
    if (read.outcome.exchangeFile.written()) read.blankIntervals = blankIntervalsRead(workspace);
    return read;
}

std::string resultPart(const MeterRead& read) {
    if (!read.listed) return std::string("нет в списке приборов"_cp);
    if (read.succeeded() && read.outcome.clockOnly) return std::string("время проверено"_cp);
    if (read.succeeded())
        return std::string("прочитан, дней: "_cp) + formatInteger(read.outcome.daysRead.value_or(0));
    // A serial-number mismatch has no text of its own: its message follows on the line.
    bool ownText = read.outcome.pollRan() && read.outcome.result != PollResult::Success &&
                   read.outcome.result != PollResult::SerialMismatch &&
                   read.outcome.result != PollResult::NoProfile;
    if (!ownText) return std::string("не прочитан"_cp);
    std::string text = singleLineText(pollResultText(read.outcome.result));
    // The texts stand apart in the protocol by spaces around them.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The end of the batch's lines: its totals, then every meter that failed again, so that the
// operator finds them without going through the whole list.
void showTotalsAndFailures(const BatchResult& result, BatchControls& controls) {
    BatchTotals totals = result.totals();
    controls.addBatchLine(batchTotalsLine(totals));
    if (totals.failed == 0) return;
    controls.addBatchLine("Не прочитаны:"_cp);
    for (const MeterRead& read : result.meters)
        if (!read.succeeded()) controls.addBatchLine(meterReadLine(read));
}

}  // namespace

BatchTotals BatchResult::totals() const {
    BatchTotals totals;
    for (const MeterRead& read : meters) ++(read.succeeded() ? totals.read : totals.failed);
    totals.stopped = static_cast<int>(notReached.size());
    return totals;
}

std::string batchTotalsLine(const BatchTotals& totals) {
    return std::string("Итого: прочитано "_cp) + formatInteger(totals.read) +
           std::string(", не прочитано "_cp) + formatInteger(totals.failed) +
           std::string(", остановлено до чтения "_cp) + formatInteger(totals.stopped);
}

int32_t sinceLastDepth(const Clock& clock, int32_t lastReadTime, int32_t now, int32_t settingsDepth) {
    if (lastReadTime == 0) return settingsDepth;
    int64_t days = localDayNumber(clock, now) - localDayNumber(clock, lastReadTime);
    return static_cast<int32_t>(std::clamp<int64_t>(days, 1, SinceLastMaxDepth));
}

std::string singleLineText(std::string_view text) {
    std::string line;
    bool pendingSpace = false;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            pendingSpace = !line.empty();
            continue;
        }
        if (pendingSpace) line += ' ';
        pendingSpace = false;
        line += c;
    }
    return line;
}

std::string meterReadLine(const MeterRead& read) {
    std::string line = formatInteger(read.serial);
    if (!read.modem.empty()) line += std::string("  модем "_cp) + utf8ToCp1251(read.modem);
    if (read.attempt > 1) line += std::string("  повтор "_cp) + formatInteger(read.attempt - 1);
    line += "  " + resultPart(read);
    for (const std::string& message : read.messages) line += std::string("  — "_cp) + singleLineText(message);
    return line;
}

BatchResult readMeterBatch(const BatchPlan& plan, WindowController& window, BatchMessages messages,
                           BatchProgress& progress) {
    Workspace& workspace = window.workspace();
    BatchControls controls(window.controls(), messages == BatchMessages::Shown);
    NotificationsDuringBatch routed(window, controls);

    std::vector<int32_t> serials = plan.serials;
    if (serials.empty()) serials = registerSerials(workspace.meterRegister);
    // The depth the window shows before the batch; each read may leave its days left there.
    const std::string batchDepth = controls.text(DepthEdit);
    controls.clearBatchLines();
    if (serials.empty()) controls.addBatchLine("Список приборов пуст"_cp);

    BatchResult result;
    result.startTime = workspace.clock.now();
    bool anyRead = false;
    // One pass reads the meters whose indices it is given; false when stopped before its end.
    auto pass = [&](const std::vector<std::size_t>& indices, int attempt) {
        for (std::size_t n = 0; n < indices.size(); ++n) {
            if (anyRead && progress.stopRequested()) return false;
            anyRead = true;
            int index = static_cast<int>(n);
            int count = static_cast<int>(indices.size());
            progress.starting(index, count);
            controls.beginRead(index, count);
            MeterRead read = readOneMeter(result.meters[indices[n]].serial, batchDepth, plan,
                                          workspace, controls);
            controls.endRead();
            read.attempt = attempt;
            controls.addBatchLine(meterReadLine(read));
            result.meters[indices[n]] = read;
            progress.finished(read);
        }
        return true;
    };

    std::vector<std::size_t> first;
    for (int32_t serial : serials) {
        first.push_back(result.meters.size());
        MeterRead unread;
        unread.serial = serial;
        result.meters.push_back(unread);
    }
    bool complete = pass(first, 1);
    for (int round = 1; complete && round <= plan.retries; ++round) {
        std::vector<std::size_t> failed;
        for (std::size_t i = 0; i < result.meters.size(); ++i)
            if (!result.meters[i].succeeded() && result.meters[i].listed) failed.push_back(i);
        complete = pass(failed, round + 1);
    }
    if (!complete) {
        // Meters never reached are not reported as read.
        for (const MeterRead& read : result.meters)
            if (read.attempt == 0) result.notReached.push_back(read.serial);
        std::erase_if(result.meters, [](const MeterRead& read) { return read.attempt == 0; });
        result.stopped = true;
        controls.addBatchLine("Чтение остановлено оператором"_cp);
    }
    result.endTime = workspace.clock.now();
    if (!serials.empty()) showTotalsAndFailures(result, controls);
    controls.setText(DepthEdit, batchDepth);
    // Each read stores the depth it was given in kvelt.ini; the days since a meter's last
    // read are not the operator's depth, which is stored again after the batch.
    if (plan.sinceLast && anyRead) {
        depthLeft(workspace, controls);
        saveSettings(workspace.settings, workspace.settingsFile, workspace.folders, workspace.files, controls);
    }
    return result;
}

}  // namespace kvelt
