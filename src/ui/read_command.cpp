// "Чтение счетчика": one poll of one meter, from the window's values to the protocol log,
// the readings on screen, the meter's register entry and the exchange file.

#include "ui/read_command.h"

#include <array>
#include <optional>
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
#include "link/line_loss.h"
#include "poll/run_poll.h"
#include "files/exchange_profile.h"
#include "ui/display_formats.h"
#include "ui/line_choice.h"
#include "ui/poll_window_adapter.h"
#include "ui/protocol_list.h"
#include "ui/read_archiving.h"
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
ReadingTexts reportReadings(Workspace& workspace, Controls& controls) {
    ReadingTexts readings = formatReadingTexts(workspace.meter);
    writeReadingsBlock(workspace.logText, workspace.poll.serialText, readings);
    for (int channel = 0; channel < 4; ++channel)
        showOneLine(controls, ReadingLists[channel], readings.texts[channel]);
    showMeterIdentity(workspace, controls);
    return readings;
}

FileResult settingsFileResult(SaveResult saved) {
    switch (saved) {
        case SaveResult::Saved: return {FileResult::Written};
        case SaveResult::NotOpened: return {FileResult::NotOpened};
        case SaveResult::ShortWrite: break;
    }
    return {FileResult::NotWritten};
}

// The meter's register entry as it stands now, when it has one.
std::optional<MeterDescription> registerEntryOf(const Workspace& workspace) {
    const MeterDescription* entry = findBySerial(workspace.meterRegister, workspace.meter.serialNumber);
    if (entry == nullptr) return std::nullopt;
    return *entry;
}

// The path of a file in the file system's encoding.
std::string pathOf(const PathText& path) { return std::string(path.view()); }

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
// the link open: the caller closes it after every return.
void pollOverOpenLink(Workspace& workspace, Controls& controls, ReadOutcome& outcome) {
    Poll& poll = workspace.poll;
    ProtocolListSink protocolList(controls);

    FileResult logStarted = startProtocolLog(workspace.folders, workspace.settings, workspace.logText,
                                             workspace.clock, workspace.files, controls);
    outcome.protocolLog = {logStarted, pathOf(pathInFolder(workspace.folders.dayFolder, ProtocolFileName))};
    if (!logStarted) {
        outcome.stop = ReadStop::LogNotStarted;
        return;
    }
    outcome.stop = ReadStop::None;
    // A log write that fails later makes the log failed; a later one that succeeds does not
    // undo that.
    auto logWritten = [&](FileResult result) {
        if (!outcome.protocolLog.failed()) outcome.protocolLog.result = result;
        return static_cast<bool>(result);
    };

    workspace.logText.clear();
    resetPoll(poll, workspace.profile);
    poll.clockOutcome = ClockOutcome::NoCorrection;
    workspace.link.replyReadSize = ReplyReadSize;
    workspace.link.profileReadSize = ProfileReadSize;

    PollWindowAdapter window(controls);
    runPoll(workspace, window, false);
    bool success = poll.result == PollResult::Success;
    bool clockOnly = poll.clockOnly != 0;
    outcome.result = poll.result;
    outcome.lineLoss = workspace.link.lineLoss;
    outcome.clockOutcome = poll.clockOutcome;
    outcome.clockDeviationSec = poll.clockDeviation;

    if (success && !clockOnly) controls.setText(DepthEdit, poll.daysLeftText);
    showLogText(workspace.logText, protocolList, true);
    if (!workspace.logText.empty())
        logWritten(appendLogText(workspace.folders, workspace.logText, workspace.files, controls));
    workspace.logText.clear();

    if (success && !clockOnly) {
        ReadingTexts texts = reportReadings(workspace, controls);
        outcome.readingTexts = texts.texts;
        std::array<double, 4> values{};
        double factor = readingsFactor(workspace.meter.kti, workspace.meter.ktu, workspace.meter.withRatios != 0);
        for (int channel = 0; channel < 4; ++channel) values[channel] = workspace.meter.readings[channel] * factor;
        outcome.readings = values;
        outcome.daysLeft = poll.daysLeft;
        outcome.daysRead = poll.depth - poll.daysLeft + 1;
    }
    // The poll's own result when it failed, then what took the line away, when something
    // did: shown in list 1022 and logged after what the log holds already.
    LogText closingLines;
    if (!success) closingLines.append(pollResultText(poll.result));
    if (outcome.lineLoss.lost()) {
        closingLines.append(lineLossText(outcome.lineLoss.cause));
        closingLines.append("\n\r");
    }
    showLogText(closingLines, protocolList, false);
    workspace.logText.append(closingLines.view());
    if (!logWritten(appendLogText(workspace.folders, workspace.logText, workspace.files, controls))) return;
    if (!success) return;

    outcome.serialText = std::string(poll.serialText);
    outcome.softwareVersion = std::string(poll.softwareVersion);
    outcome.meterClock = poll.meterClock;
    if (clockOnly) {
        showMeterIdentity(workspace, controls);
        recordClockCheck(workspace, controls);
        return;
    }

    // The exchange file is stored only from the image this poll built: without the mark of
    // a reached readings stage the buffer and the name would be those of an earlier read.
    bool imageReady = workspace.profile.exchangeReady != 0;
    ExchangePollValues values{poll.lastRecordTime, poll.pollClock, poll.meterClock,
                              poll.profileIntervalMin};
    prepareExchangeFile(workspace.profile, workspace.meter, workspace.folders, workspace.clock,
                        values);
    recordRead(workspace, controls);
    if (imageReady) {
        FileResult stored = storeExchangeFile(workspace.profile, workspace.files, controls);
        outcome.exchangeFile = {stored, std::string(workspace.profile.exchangeFileName)};
        if (stored) outcome.archive = archiveWrittenExchange(workspace, controls, outcome);
    }
}

// The window's values taken, the line opened, and the poll with what follows it.
ReadOutcome takeAndRead(Workspace& workspace, Controls& controls) {
    ReadOutcome outcome;
    blankResults(controls);

    workspace.meter.withRatios = controls.isChecked(RatiosCheck) ? 1 : 0;
    workspace.poll.syncMode = controls.isChecked(SyncModeCheck) ? 1 : 0;
    workspace.poll.clockOnly = controls.isChecked(ClockModeCheck) ? 1 : 0;
    outcome.clockOnly = workspace.poll.clockOnly != 0;

    takePollParameters(workspace, controls);
    takeRatios(workspace, controls);

    std::optional<ChosenLine> line = takeChosenLine(workspace, controls);
    if (!line) return outcome;

    std::string modem = controls.text(ModemEdit);
    if (modem.empty()) {
        controls.showMessage("Укажите модемный номер"_cp);
        outcome.stop = ReadStop::NoModemNumber;
        return outcome;
    }
    takeModemNumber(workspace.meter, modem);

    retakeSettingsFolder(workspace.folders, workspace.files);
    SaveResult saved = saveSettings(workspace.settings, workspace.settingsFile, workspace.folders,
                                    workspace.files, controls);
    outcome.settings = {settingsFileResult(saved),
                        pathOf(pathInFolder(workspace.folders.settingsFolder, SettingsFileName))};

    LinkOpening opening = openSerialLink(workspace.link, line->portName, line->speed, InterCharTimeoutMs);
    if (!opening.opened()) {
        controls.showMessage(linkOpeningMessage(opening));
        outcome.stop = ReadStop::PortNotOpened;
        return outcome;
    }
    pollOverOpenLink(workspace, controls, outcome);
    closeSerialLink(workspace.link);
    return outcome;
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

ReadOutcome readMeter(Workspace& workspace, Controls& controls) {
    ReadOutcome outcome = takeAndRead(workspace, controls);
    outcome.registerEntry = registerEntryOf(workspace);
    return outcome;
}

}  // namespace kvelt
