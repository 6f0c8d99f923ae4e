// "Чтение счетчика": one poll of one meter, from the window's values to the protocol log,
// the readings on screen, the meter's register entry and the exchange file.

#include "ui/read_command.h"

#include <string>
#include <string_view>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "common/time_codecs.h"
#include "files/exchange_file.h"
#include "files/meter_register.h"
#include "files/protocol_log.h"
#include "files/settings.h"
#include "link/exchange.h"
#include "poll/run_poll.h"
#include "ui/display_formats.h"
#include "ui/line_choice.h"
#include "ui/poll_window_adapter.h"
#include "ui/protocol_list.h"
#include "ui/readings_report.h"
#include "ui/shown_lists.h"

namespace kvelt {

namespace {

constexpr int32_t ReplyReadSize = 200;
constexpr int32_t ProfileReadSize = 2300;
constexpr uint32_t InterCharTimeoutMs = 15;

constexpr ControlId OneLineLists[] = {MeterNumberList,    MeterClockList,       ActiveImportedList,
                                      ActiveExportedList, ReactiveImportedList, ReactiveExportedList};

// Lists 1021 and 1015: the meter's number, program version and clock.
void showMeterIdentity(Workspace& workspace, Controls& controls) {
    std::string identity(workspace.poll.serialText);
    identity += "   Версия П.О. "_cp;
    identity += workspace.poll.softwareVersion;
    showOneLine(controls, MeterNumberList, identity);
    showOneLine(controls, MeterClockList, formatShownDateTime(workspace.poll.meterClock));
}

// The results of the last poll are blanked before a new one starts.
void blankResults(Controls& controls) {
    for (ControlId list : OneLineLists) showOneLine(controls, list, "");
    controls.clearList(ProtocolList);
    controls.clearList(ExchangeFileList);
    for (ControlId field : {ViewKtiEdit, ViewKtuEdit, ViewMkEdit}) controls.setText(field, "");
}

// The poll parameters within their limits; the edits show where a limit applied.
void takePollParameters(Workspace& workspace, Controls& controls) {
    std::string minText = controls.text(MinCorrectionEdit);
    std::string maxText = controls.text(MaxCorrectionEdit);
    std::string depthText = controls.text(DepthEdit);
    SettingsFieldTexts fields{controls.isChecked(CorrectionCheck), minText, maxText, depthText};
    SettingsFieldReplacements replaced = applySettingsLimits(workspace.settings, fields);
    if (replaced.minCorrection.replaced)
        controls.setText(MinCorrectionEdit, replaced.minCorrection.view());
    if (replaced.maxCorrection.replaced)
        controls.setText(MaxCorrectionEdit, replaced.maxCorrection.view());
    if (replaced.depth.replaced) controls.setText(DepthEdit, replaced.depth.view());
    workspace.poll.depth = workspace.settings.depthDays;
}

// The ratios; blank fields give 1.
void takeRatios(Workspace& workspace, Controls& controls) {
    std::string kti = controls.text(KtiEdit);
    std::string ktu = controls.text(KtuEdit);
    std::string mk = controls.text(MkEdit);
    workspace.meter.kti = kti.empty() ? 1.0f : static_cast<float>(readDecimal(kti));
    workspace.meter.ktu = ktu.empty() ? 1.0f : static_cast<float>(readDecimal(ktu));
    workspace.meter.mk = mk.empty() ? 1 : readInteger(mk);
}

// The modem number as two characters, "7" becoming "07".
void takeModemNumber(CurrentMeter& meter, std::string_view typed) {
    std::string_view text = typed.substr(0, 2);  // the field holds at most two
    char* out = meter.modemNumber;
    if (text.size() == 1) *out++ = '0';
    for (char c : text) *out++ = c;
    *out = '\0';
}

// The readings of a successful read, in the window and as the log's block.
void reportReadings(Workspace& workspace, Controls& controls) {
    ReadingTexts readings = formatReadingTexts(workspace.meter);
    writeReadingsBlock(workspace.logText, workspace.poll.serialText, readings);
    for (int channel = 0; channel < 4; ++channel)
        showOneLine(controls, ReadingLists[channel], readings.texts[channel]);
    showMeterIdentity(workspace, controls);
}

// After a read: the register entry of the meter, when there is one, and its display.
void recordRead(Workspace& workspace, Controls& controls) {
    int32_t serial = workspace.meter.serialNumber;
    if (findBySerial(workspace.meterRegister, serial) == nullptr) return;
    updateEntry(workspace.meterRegister, serial,
                EntryUpdate::lastRead(workspace.poll.lastRecordTime, workspace.poll.clockDeviation));
    const MeterDescription* entry = findBySerial(workspace.meterRegister, serial);
    controls.clearList(LastReadList);
    if (entry->lastReadTime != 0)
        controls.addLine(LastReadList,
                         formatShownDateTime(workspace.clock.toLocal(entry->lastReadTime)));
    showOneLine(controls, ClockDeviationList, formatInteger(entry->clockDeviationSec));
}

// A clock-only poll stores only the deviation in the register.
void recordClockCheck(Workspace& workspace, Controls& controls) {
    int32_t serial = workspace.meter.serialNumber;
    if (findBySerial(workspace.meterRegister, serial) == nullptr) return;
    updateEntry(workspace.meterRegister, serial,
                EntryUpdate::clockDeviation(workspace.poll.clockDeviation));
    const MeterDescription* entry = findBySerial(workspace.meterRegister, serial);
    showOneLine(controls, ClockDeviationList, formatInteger(entry->clockDeviationSec));
}

// The poll and everything that follows it (log, readings, register, exchange file), with
// the link open: the caller closes it after every return. False when the poll did not run.
bool pollOverOpenLink(Workspace& workspace, Controls& controls) {
    Poll& poll = workspace.poll;
    ProtocolListSink protocolList(controls);

    if (!startProtocolLog(workspace.folders, workspace.settings, workspace.logText,
                          workspace.clock, workspace.files, controls))
        return false;

    workspace.logText.clear();
    resetPoll(poll, workspace.profile);
    poll.clockOutcome = ClockOutcome::NoCorrection;
    workspace.link.replyReadSize = ReplyReadSize;
    workspace.link.profileReadSize = ProfileReadSize;

    PollWindowAdapter window(controls);
    runPoll(workspace, window, false);
    bool success = poll.result == PollResult::Success;
    bool clockOnly = poll.clockOnly != 0;

    if (success && !clockOnly) controls.setText(DepthEdit, poll.daysLeftText);
    showLogText(workspace.logText, protocolList, true);
    if (!workspace.logText.empty())
        appendLogText(workspace.folders, workspace.logText, workspace.files, controls);
    workspace.logText.clear();

    if (success && !clockOnly) reportReadings(workspace, controls);
    if (!success) {
        std::string_view resultText = pollResultText(poll.result);
        if (!resultText.empty()) workspace.logText.append(resultText);
        showLogText(workspace.logText, protocolList, false);
    }
    if (!appendLogText(workspace.folders, workspace.logText, workspace.files, controls)) return true;
    if (!success) return true;

    if (clockOnly) {
        showMeterIdentity(workspace, controls);
        recordClockCheck(workspace, controls);
        return true;
    }

    // The exchange file is stored only from the image this poll built: without the mark of
    // a reached readings stage the buffer and the name would be those of an earlier read.
    bool imageReady = workspace.profile.exchangeReady != 0;
    ExchangePollValues values{poll.lastRecordTime, poll.pollClock, poll.meterClock,
                              poll.profileIntervalMin};
    prepareExchangeFile(workspace.profile, workspace.meter, workspace.folders, workspace.clock,
                        values);
    recordRead(workspace, controls);
    if (imageReady) storeExchangeFile(workspace.profile, workspace.files, controls);
    return true;
}

}  // namespace

std::string_view pollResultText(PollResult result) {
    switch (result) {
        case PollResult::NoAnswer: return " Счетчик с указанным модемным номером не отвечает \n\r"_cp;
        case PollResult::NotAccepted: return " Запрос не принят \n\r"_cp;
        case PollResult::ChecksumError: return " Несовпадение контрольных сумм \n\r"_cp;
        case PollResult::ClockSetError: return " Ошибка коррекции времени \n\r"_cp;
        case PollResult::ProtocolError: return " Ошибка протокола \n\r"_cp;
        case PollResult::ClockLost: return " Сбито время \n\r"_cp;
        default: return {};
    }
}

bool readMeter(Workspace& workspace, Controls& controls) {
    blankResults(controls);
    // The log's day folder is formed anew when the read reaches its log; a read that stops
    // before it has no log, and must not be reported with an earlier read's.
    workspace.folders.dayFolder.clear();

    workspace.meter.withRatios = controls.isChecked(RatiosCheck) ? 1 : 0;
    workspace.poll.syncMode = controls.isChecked(SyncModeCheck) ? 1 : 0;
    workspace.poll.clockOnly = controls.isChecked(ClockModeCheck) ? 1 : 0;

    takePollParameters(workspace, controls);
    takeRatios(workspace, controls);

    std::optional<ChosenLine> line = takeChosenLine(workspace, controls);
    if (!line) return false;

    std::string modem = controls.text(ModemEdit);
    if (modem.empty()) {
        controls.showMessage("Укажите модемный номер"_cp);
        return false;
    }
    takeModemNumber(workspace.meter, modem);

    retakeSettingsFolder(workspace.folders, workspace.files);
    saveSettings(workspace.settings, workspace.folders, workspace.files, controls);

    if (!openSerialLink(workspace.link, controls, line->portName, line->speed, InterCharTimeoutMs))
        return false;
    bool polled = pollOverOpenLink(workspace, controls);
    closeSerialLink(workspace.link);
    return polled;
}

}  // namespace kvelt
