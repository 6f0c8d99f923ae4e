#include "ui/meter_list_handlers.h"

#include <cstring>
#include <string>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "ui/display_formats.h"

namespace kvelt {

namespace {

constexpr std::string_view NoSerialSelectedText = "Не выбран серийный номер"_cp;
constexpr std::string_view RemoveQuestionText = "Удалить описание счетчика с серийным номером "_cp;

// The lists that show the results of a poll or a view, blanked when the modem number changes.
constexpr ControlId ResultLists[] = {MeterNumberList,      MeterClockList,
                                     ActiveImportedList,   ActiveExportedList,
                                     ReactiveImportedList, ReactiveExportedList,
                                     ProtocolList};

void setModemNumber(CurrentMeter& meter, std::string_view text) {
    std::size_t length = text.size() < sizeof meter.modemNumber - 1 ? text.size()
                                                                     : sizeof meter.modemNumber - 1;
    std::memcpy(meter.modemNumber, text.data(), length);
    meter.modemNumber[length] = '\0';
}

void showEntryRatios(Controls& controls, float kti, float ktu, int32_t mk) {
    controls.setText(KtiEdit, formatRatio(kti));
    controls.setText(KtuEdit, formatRatio(ktu));
    controls.setText(MkEdit, formatInteger(mk));
}

void takeEntryValues(CurrentMeter& meter, const MeterDescription& entry) {
    meter.kti = entry.kti;
    meter.ktu = entry.ktu;
    meter.mk = entry.mk;
    setModemNumber(meter, modemNumberText(entry));
}

// Selects the first line of 1023 whose number is the current serial number; without a
// match the selection stays as it is.
void findListLine(Workspace& workspace, Controls& controls) {
    int lines = controls.lineCount(MeterList);
    for (int index = 0; index < lines; ++index) {
        if (readInteger(controls.line(MeterList, index)) == workspace.meter.serialNumber) {
            controls.selectLine(MeterList, index);
            return;
        }
    }
}

// The last read time as "2003.07.01 09:05:00", or no line when never read.
void showLastRead(Workspace& workspace, Controls& controls, int32_t lastReadTime) {
    controls.clearList(LastReadList);
    if (lastReadTime != 0)
        controls.addLine(LastReadList, formatShownDateTime(workspace.clock.toLocal(lastReadTime)));
}

// The selected line of 1023 becomes the current serial number; without a selection the
// operator is told and the result is false.
bool takeSelectedSerial(Workspace& workspace, Controls& controls, std::string& line) {
    int selected = controls.selectedLine(MeterList);
    if (selected < 0) {
        controls.showMessage(NoSerialSelectedText);
        return false;
    }
    line = controls.line(MeterList, selected);
    workspace.meter.serialNumber = readInteger(line);
    return true;
}

}  // namespace

void selectMeter(Workspace& workspace, Controls& controls) {
    if (controls.lineCount(MeterList) == 0) return;
    std::string line;
    if (!takeSelectedSerial(workspace, controls, line)) return;
    controls.setText(SerialEdit, line);

    MeterRegister& meters = workspace.meterRegister;
    if (meters.count == 0) {
        controls.setText(KtiEdit, "1");
        controls.setText(KtuEdit, "1");
        controls.setText(MkEdit, "1");
        return;
    }
    MeterDescription* entry = findBySerial(meters, workspace.meter.serialNumber);
    if (entry == nullptr) return;

    controls.setText(ModemEdit, modemNumberText(*entry));
    fillZeroRatios(*entry);
    showEntryRatios(controls, entry->kti, entry->ktu, entry->mk);
    showLastRead(workspace, controls, entry->lastReadTime);
    controls.clearList(ClockDeviationList);
    controls.addLine(ClockDeviationList, formatInteger(entry->clockDeviationSec));
}

void serialNumberTyped(Workspace& workspace, Controls& controls) {
    std::string text = controls.text(SerialEdit);
    if (text.empty()) return;
    workspace.meter.serialNumber = readInteger(text);
    const MeterDescription* entry = findBySerial(workspace.meterRegister,
                                                 workspace.meter.serialNumber);
    if (entry != nullptr) {
        takeEntryValues(workspace.meter, *entry);
        // As stored: a zero ratio shows as "0.000".
        showEntryRatios(controls, entry->kti, entry->ktu, entry->mk);
        controls.setText(ModemEdit, modemNumberText(*entry));
    } else {
        controls.setText(KtiEdit, "1.000");
        controls.setText(KtuEdit, "1.000");
        controls.setText(MkEdit, "1");
        controls.setText(ModemEdit, "");
    }
    findListLine(workspace, controls);
}

void serialNumberConfirmed(Workspace& workspace, Controls& controls) {
    std::string text = controls.text(SerialEdit);
    if (text.empty()) return;
    CurrentMeter& meter = workspace.meter;
    meter.serialNumber = readInteger(text);
    const MeterDescription* entry = findBySerial(workspace.meterRegister, meter.serialNumber);
    if (entry != nullptr) {
        takeEntryValues(meter, *entry);
        showEntryRatios(controls, entry->kti, entry->ktu, entry->mk);
        controls.setText(ModemEdit, meter.modemNumber);
    } else {
        // A full register takes no new meter: the meter is worked on with the values of a
        // new entry, but is neither stored nor listed, and the operator is told.
        AddedEntry added = addEntry(workspace.meterRegister, meter.serialNumber, "");
        if (added.result == AddResult::Full) controls.showMessage(RegisterFullText);
        meter.kti = 1.0f;
        meter.ktu = 1.0f;
        meter.mk = 1;
        setModemNumber(meter, "");
        showEntryRatios(controls, meter.kti, meter.ktu, meter.mk);
        if (added.result == AddResult::Added) controls.addLine(MeterList, text);
    }
    findListLine(workspace, controls);
}

void modemNumberTyped(Workspace& workspace, Controls& controls) {
    for (ControlId list : ResultLists) {
        controls.clearList(list);
        controls.addLine(list, "");
    }
    CurrentMeter& meter = workspace.meter;
    meter.kti = 0.0f;
    meter.ktu = 0.0f;
    for (double& reading : meter.readings) reading = 0.0;
    controls.clearList(ExchangeFileList);
    if (controls.text(DepthEdit) == "0")
        controls.setText(DepthEdit, formatInteger(workspace.settings.depthDays));
    controls.setText(ViewKtiEdit, "");
    controls.setText(ViewKtuEdit, "");
    controls.setText(ViewMkEdit, "");

    std::string modem = controls.text(ModemEdit);
    constexpr std::size_t MaxModemLength = 2;
    if (modem.size() > MaxModemLength) {
        // Removing the third character until two remain leaves the first two: they are set
        // back at once, which runs this handler once more with them, however long a text
        // was pasted.
        modem.resize(MaxModemLength);
        controls.setText(ModemEdit, modem);
        return;
    }
    if (modem.empty()) return;
    setModemNumber(meter, modem);
    meter.serialNumber = readInteger(controls.text(SerialEdit));
    updateEntry(workspace.meterRegister, meter.serialNumber, EntryUpdate::modem(modem));
}

void listAllMeters(Workspace& workspace, Controls& controls) {
    controls.clearList(MeterList);
    const MeterRegister& meters = workspace.meterRegister;
    for (int index = 0; index < meters.count; ++index)
        controls.addLine(MeterList, formatInteger(meters.entries[index].serialNumber));
}

void removeMeter(Workspace& workspace, Controls& controls) {
    if (controls.lineCount(MeterList) != 0) {
        std::string line;
        if (!takeSelectedSerial(workspace, controls, line)) return;
        std::string question(RemoveQuestionText);
        question += line;
        if (!controls.askYesNo(question)) return;
        removeEntry(workspace.meterRegister, workspace.meter.serialNumber);
        listAllMeters(workspace, controls);
    }
    for (ControlId field : {SerialEdit, ModemEdit, KtiEdit, KtuEdit, MkEdit})
        controls.setText(field, "");
}

}  // namespace kvelt
