// "Сканирование объекта": probes modem numbers 01 to 99, enters the meters that answer in
// the register and lists them; the first meter listed becomes the current one.

#include "ui/line_scan.h"

#include <algorithm>
#include <string>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/meter_register.h"
#include "link/exchange.h"
#include "poll/run_poll.h"
#include "ui/display_formats.h"
#include "ui/line_choice.h"
#include "ui/list_order.h"
#include "ui/poll_window_adapter.h"

namespace kvelt {

namespace {

constexpr int32_t ScanReplyReadSize = 100;
constexpr uint32_t InterCharTimeoutMs = 10;
constexpr int HighestModemNumber = 99;

// Serial numbers found, by modem number; 0 where none answered. Index 0 is not used.
using FoundTable = int32_t[HighestModemNumber + 1];

void setModemNumber(CurrentMeter& meter, int number) {
    meter.modemNumber[0] = static_cast<char>('0' + number / 10);
    meter.modemNumber[1] = static_cast<char>('0' + number % 10);
    meter.modemNumber[2] = '\0';
}

// One probe of each modem number after the other; probing stops early when the register is
// full. False then.
bool probeLine(Workspace& workspace, Controls& controls, FoundTable& found) {
    PollWindowAdapter window(controls);
    int low = 0;
    int high = 0;
    controls.progressRange(low, high);
    controls.setProgressPosition(low);
    int step = (high - low) / 100;

    for (int number = 1; number <= HighestModemNumber; ++number) {
        setModemNumber(workspace.meter, number);
        runPoll(workspace, window, true);
        controls.stepProgress(step);
        if (workspace.poll.result != PollResult::Success) continue;

        int32_t serial = workspace.meter.serialNumber;
        if (findBySerial(workspace.meterRegister, serial) != nullptr) {
            updateEntry(workspace.meterRegister, serial,
                        EntryUpdate::modem(workspace.meter.modemNumber));
        } else if (addEntry(workspace.meterRegister, serial, workspace.meter.modemNumber).result ==
                   AddResult::Full) {
            controls.showMessage(RegisterFullText);
            return false;
        }
        found[number] = serial;
    }
    return true;
}

// The first meter of the list becomes the current one; its register entry as shown.
std::optional<MeterDescription> showFirstMeter(Workspace& workspace, Controls& controls,
                                               const std::string& firstLine) {
    workspace.meter.serialNumber = readInteger(firstLine);
    controls.setText(SerialEdit, firstLine);
    MeterDescription* entry = findBySerial(workspace.meterRegister, workspace.meter.serialNumber);
    if (entry == nullptr) return std::nullopt;
    controls.setText(ModemEdit, modemNumberText(*entry));
    fillZeroRatios(*entry);
    controls.setText(KtiEdit, formatRatio(entry->kti));
    controls.setText(KtuEdit, formatRatio(entry->ktu));
    controls.setText(MkEdit, formatInteger(entry->mk));
    return *entry;
}

// The probes and the list of meters found, with the link open.
void scanOverOpenLink(Workspace& workspace, Controls& controls, ScanOutcome& outcome) {
    workspace.link.replyReadSize = ScanReplyReadSize;
    FoundTable found = {};
    outcome.registerFull = !probeLine(workspace, controls, found);

    int low = 0;
    int high = 0;
    controls.progressRange(low, high);
    controls.setProgressPosition(low);
    controls.setEnabled(ProgressBar, false);

    controls.clearList(MeterList);
    if (workspace.meterRegister.count == 0) return;

    int listed = 0;
    for (int number = 1; number <= HighestModemNumber; ++number) {
        if (found[number] == 0) continue;
        controls.addLine(MeterList, formatInteger(found[number]));
        outcome.found.push_back({number, found[number]});
        ++listed;
    }
    // The list is sorted as text, and so is what the outcome says it shows.
    std::stable_sort(outcome.found.begin(), outcome.found.end(), [](const FoundMeter& a, const FoundMeter& b) {
        return sortsBeforeAsText(std::to_string(a.serialNumber), std::to_string(b.serialNumber));
    });
    if (controls.lineCount(MeterList) > 0) controls.selectLine(MeterList, 0);
    controls.setFocus(MeterList);
    controls.setText(MeterCountEdit, formatInteger(listed));
    outcome.listedCount = listed;

    if (controls.lineCount(MeterList) == 0) {
        controls.showMessage("Отсутствуют на линии ЖМТ"_cp);
        return;
    }
    outcome.firstMeter = showFirstMeter(workspace, controls, controls.line(MeterList, 0));
}

}  // namespace

ScanOutcome scanLine(Workspace& workspace, Controls& controls) {
    ScanOutcome outcome;
    std::optional<ChosenLine> line = takeChosenLine(workspace, controls);
    if (!line) return outcome;

    LinkOpening opening = openSerialLink(workspace.link, line->portName, line->speed, InterCharTimeoutMs);
    if (!opening.opened()) {
        controls.showMessage(linkOpeningMessage(opening));
        outcome.stop = ScanStop::PortNotOpened;
        return outcome;
    }
    outcome.stop = ScanStop::None;
    scanOverOpenLink(workspace, controls, outcome);
    closeSerialLink(workspace.link);
    return outcome;
}

}  // namespace kvelt
