/*
 * Turns what the operator leaves in the ratio, depth, work folder and clock-correction controls
 * into values of the workspace. The two ratio handlers write the same fields of the current meter,
 * but only meterRatioLeft passes them on to the register, and the readings display multiplies by
 * whatever was written last. The correction handlers save the settings at once, while depth and
 * work folder change only in memory until a later save, such as the one in exitClicked.
 */
#include "ui/parameter_handlers.h"

#include <string>

#include "common/number_readers.h"
#include "files/exchange_profile.h"
#include "ui/display_formats.h"
#include "ui/shown_lists.h"

namespace kvelt {

namespace {

constexpr int32_t MaxDepthDays = 45;
// Characters past the 19th are dropped before the number is read.
constexpr std::size_t ReadingsRatioTextMax = 19;

void saveSettingsNow(Workspace& workspace, Controls& controls) {
    saveSettings(workspace.settings, workspace.settingsFile, workspace.folders, workspace.files, controls);
}

}  // namespace

// The entry updated is the one under meter.serialNumber, not under the text now in the serial
// field, so that number must be set before this runs.
void meterRatioLeft(Workspace& workspace, Controls& controls, ControlId field) {
    std::string text = controls.text(field);
    CurrentMeter& meter = workspace.meter;
    EntryUpdate update;
    switch (field) {
        case KtiEdit:
            meter.kti = text.empty() ? 1.0f : static_cast<float>(readDecimal(text));
            update = EntryUpdate::kti(meter.kti);
            break;
        case KtuEdit:
            meter.ktu = text.empty() ? 1.0f : static_cast<float>(readDecimal(text));
            update = EntryUpdate::ktu(meter.ktu);
            break;
        case MkEdit:
            meter.mk = text.empty() ? 1 : readInteger(text);
            update = EntryUpdate::mk(meter.mk);
            break;
        default:
            // Leaves before updateEntry, so a field that is no ratio never sends an empty update
            // to the register.
            return;
    }
    updateEntry(workspace.meterRegister, meter.serialNumber, update);
}

void readingsRatioLeft(Workspace& workspace, Controls& controls, ControlId field) {
    std::string text = controls.text(field);
    if (text.size() > ReadingsRatioTextMax) text.resize(ReadingsRatioTextMax);
    CurrentMeter& meter = workspace.meter;
    switch (field) {
        case ViewKtiEdit: meter.kti = static_cast<float>(readDecimal(text)); break;
        case ViewKtuEdit: meter.ktu = static_cast<float>(readDecimal(text)); break;
        case ViewMkEdit: meter.mk = readInteger(text); break;
        default: break;
    }
}

void chooseWorkFolder(Workspace& workspace, Controls& controls) {
    std::string folder;
    if (!controls.browseFolder(folder)) return;
    // A path too long for the settings record is refused with a message, and the work
    // folder stays as it was.
    if (!setWorkFolder(workspace.settings, folder, controls)) return;
    // The line is built from the stored settings, not from the browsed text, so the list shows
    // what a save will write.
    controls.clearList(WorkFolderList);
    controls.addLine(WorkFolderList, workFolderText(workspace.settings));
}

void depthLeft(Workspace& workspace, Controls& controls) {
    std::string text = controls.text(DepthEdit);
    int32_t depth = readInteger(text);
    // The stored depth taken here still goes through the limit below, so a stored 60 would also
    // come out as 45.
    if (text.empty() || depth == 0) {
        depth = workspace.settings.depthDays;
        controls.setText(DepthEdit, formatInteger(depth));
    }
    // Taken as unsigned, so that a negative depth becomes the largest too.
    if (static_cast<uint32_t>(depth) > static_cast<uint32_t>(MaxDepthDays)) {
        // For example, -1 reads as 4294967295 when unsigned, exceeds 45 and is replaced by 45.
        depth = MaxDepthDays;
        controls.setText(DepthEdit, formatInteger(depth));
    }
    workspace.settings.depthDays = depth;
}

void correctionLimitLeft(Workspace& workspace, Controls& controls, ControlId field) {
    int32_t seconds = readInteger(controls.text(field));
    if (field == MinCorrectionEdit)
        workspace.settings.minCorrectionSec = seconds;
    else if (field == MaxCorrectionEdit)
        workspace.settings.maxCorrectionSec = seconds;
    else
        return;
    saveSettingsNow(workspace, controls);
}

// The two mode boxes are cleared before they are disabled, so none stays checked while correction
// is off. Allowing correction again enables them but does not bring the earlier checks back.
void correctionAllowedClicked(Workspace& workspace, Controls& controls) {
    bool allowed = controls.isChecked(CorrectionCheck);
    workspace.settings.correctionAllowed = allowed ? 1 : 0;
    controls.setEnabled(MinCorrectionEdit, allowed);
    controls.setEnabled(MaxCorrectionEdit, allowed);
    if (!allowed) {
        controls.setChecked(ClockModeCheck, false);
        controls.setChecked(SyncModeCheck, false);
    }
    controls.setEnabled(ClockModeCheck, allowed);
    controls.setEnabled(SyncModeCheck, allowed);
    saveSettingsNow(workspace, controls);
}

// Keeps the synchronisation box from being checked without the clock box: checking the first
// checks the second, and unchecking the second unchecks the first.
void clockModeClicked(Workspace&, Controls& controls, ControlId box) {
    if (box == SyncModeCheck && controls.isChecked(SyncModeCheck))
        controls.setChecked(ClockModeCheck, true);
    if (box == ClockModeCheck && !controls.isChecked(ClockModeCheck))
        controls.setChecked(SyncModeCheck, false);
}

void readingsWithRatiosClicked(Workspace& workspace, Controls& controls) {
    CurrentMeter& meter = workspace.meter;
    bool withRatios = controls.isChecked(RatiosCheck);
    meter.withRatios = withRatios ? 1 : 0;
    // The factor is applied only to the shown text and meter.readings stays unscaled, so repeated
    // clicks do not accumulate: with a factor of 40, a stored 12.5 shows as 500 and later as 12.5
    // again.
    double factor = readingsFactor(meter.kti, meter.ktu, withRatios);
    if (controls.lineCount(ActiveImportedList) == 0) return;
    bool allZero = true;
    for (double reading : meter.readings) allZero = allZero && reading == 0.0;
    // A line count above zero does not prove there are readings: modemNumberTyped leaves one blank
    // line in each list and zeroes the readings. Without this test those blanks would turn into
    // zeros.
    if (allZero) return;
    for (int channel = 0; channel < 4; ++channel) {
        controls.clearList(ReadingLists[channel]);
        controls.addLine(ReadingLists[channel], formatReading(meter.readings[channel] * factor));
    }
}

void exitClicked(Workspace& workspace, Controls& controls) {
    SaveResult saved = saveSettings(workspace.settings, workspace.settingsFile, workspace.folders, workspace.files,
                                    controls);
    // Any other save result leaves the window open with the settings still in memory.
    if (saved == SaveResult::Saved || saved == SaveResult::NotOpened) controls.closeWindow(CloseResult::Ok);
}

}  // namespace kvelt
