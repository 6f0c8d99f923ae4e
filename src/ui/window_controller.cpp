/*
 * Turns the window's control events into calls of handler functions that all work on one shared
 * Workspace and Controls, and runs the steps that open and close the window. open() has to come
 * first: it makes the controller the receiver of the events and fills the settings and the
 * register. Reads, scans, views and rewrites leave their outcomes in members for later queries,
 * and all but scans are also passed to the outcome view when one is set.
 */
#include "ui/window_controller.h"

#include "ui/display_formats.h"
#include "ui/exchange_viewer.h"
#include "ui/line_scan.h"
#include "ui/meter_list_handlers.h"
#include "ui/parameter_handlers.h"
#include "ui/read_command.h"

namespace kvelt {

namespace {

// The register's table is part of the Workspace, so reserving it cannot fail: it is only
// emptied, entries zero-filled.
void reserveRegister(MeterRegister& meters) {
    for (MeterDescription& entry : meters.entries) entry = MeterDescription{};
    meters.count = 0;
    meters.entriesLeftInFile = 0;
    meters.storedCount = 0;
    meters.fileUnreadable = false;
}

void showSettings(Workspace& workspace, Controls& controls) {
    const SettingsRecord& settings = workspace.settings;
    controls.setChecked(CorrectionCheck, settings.correctionAllowed != 0);
    // These two boxes start the same at each opening, whatever the settings hold.
    controls.setChecked(ClockModeCheck, false);
    controls.setChecked(RatiosCheck, true);
    // The readings factor is taken from this flag, not from the box, so both are set together.
    workspace.meter.withRatios = 1;
    // Runs the modem-number handler, which gives every display list its one empty line.
    controls.setText(ModemEdit, "");
    std::string_view workFolder = workFolderText(settings);
    // Has to follow the modem-number handler: the list already holds an empty line, which must go
    // or the folder would stand below it. With no folder stored, that empty line stays.
    if (!workFolder.empty()) {
        controls.clearList(WorkFolderList);
        controls.addLine(WorkFolderList, workFolder);
    }
    controls.setSelectedIndex(PortCombo, settings.portIndex);
    controls.setSelectedIndex(SpeedCombo, settings.speedIndex);
    controls.setText(DepthEdit, formatInteger(settings.depthDays));
    controls.setText(MinCorrectionEdit, formatInteger(settings.minCorrectionSec));
    controls.setText(MaxCorrectionEdit, formatInteger(settings.maxCorrectionSec));
}

}  // namespace

WindowController::WindowController(Workspace& workspace, Controls& controls)
    : workspace_(workspace), controls_(controls) {}

void WindowController::open() {
    // Comes before showSettings, whose setText on ModemEdit reaches modemNumberTyped through this
    // object's textChanged. With no receiver the display lists would miss their empty line.
    controls_.setEvents(this);
    reserveRegister(workspace_.meterRegister);
    // The start folder, the settings folder and the register's path, taken once.
    takeStartFolders(workspace_.folders, workspace_.files);
    loadSettings(workspace_.settings, workspace_.settingsFile, workspace_.folders, workspace_.files, controls_);
    showSettings(workspace_, controls_);
    // Only disabling is done here; when correction is allowed the four controls keep the state
    // they had.
    if (workspace_.settings.correctionAllowed == 0) {
        for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
            controls_.setEnabled(id, false);
    }
    loadRegister(workspace_.meterRegister, workspace_.folders, workspace_.files, controls_);
    listAllMeters(workspace_, controls_);
}

void WindowController::read() {
    // Both members are updated before the view is told, so a view that asks the controller sees
    // this read. A poll that ran and failed still counts as run, as its stop is None.
    lastRead_ = readMeter(workspace_, controls_);
    lastPollRan_ = lastRead_.pollRan();
    if (outcomeView_) outcomeView_->readDone(lastRead_);
}

bool WindowController::close(CloseResult) {
    // Held until the list is rebuilt, which happens even when the save failed.
    bool saved =
        saveRegister(workspace_.meterRegister, workspace_.folders, workspace_.files, controls_);
    listAllMeters(workspace_, controls_);
    return saved;
}

void WindowController::clicked(ControlId id) {
    switch (id) {
        case ReadButton: read(); break;
        case ScanButton:
            lastScan_ = scanLine(workspace_, controls_);
            // Shares the flag with read(), so it speaks of whichever of the two came last.
            lastPollRan_ = lastScan_.probed();
            break;
        case ViewButton:
            lastView_ = viewExchangeFile(workspace_, controls_);
            if (outcomeView_) outcomeView_->viewDone(lastView_);
            break;
        case RewriteButton:
            lastRewrite_ = rewriteExchangeFile(workspace_, controls_);
            if (outcomeView_) outcomeView_->rewriteDone(lastRewrite_);
            break;
        case FolderButton: chooseWorkFolder(workspace_, controls_); break;
        case CorrectionCheck: correctionAllowedClicked(workspace_, controls_); break;
        case ClockModeCheck:
        case SyncModeCheck: clockModeClicked(workspace_, controls_, id); break;
        case RatiosCheck: readingsWithRatiosClicked(workspace_, controls_); break;
        case AllMetersButton: listAllMeters(workspace_, controls_); break;
        case RemoveButton: removeMeter(workspace_, controls_); break;
        case ExitButton: exitClicked(workspace_, controls_); break;
        default: break;
    }
}

void WindowController::textChanged(ControlId id) {
    switch (id) {
        case ModemEdit: modemNumberTyped(workspace_, controls_); break;
        case SerialEdit: serialNumberTyped(workspace_, controls_); break;
        default: break;
    }
}

void WindowController::focusLost(ControlId id) {
    switch (id) {
        // SerialEdit is handled twice: each change goes to serialNumberTyped, leaving the field to
        // serialNumberConfirmed. The ratio, depth and limit fields are handled only here, so
        // half-typed values do not reach their handlers.
        case SerialEdit: serialNumberConfirmed(workspace_, controls_); break;
        case KtiEdit:
        case KtuEdit:
        case MkEdit: meterRatioLeft(workspace_, controls_, id); break;
        case ViewKtiEdit:
        case ViewKtuEdit:
        case ViewMkEdit: readingsRatioLeft(workspace_, controls_, id); break;
        case DepthEdit: depthLeft(workspace_, controls_); break;
        case MinCorrectionEdit:
        case MaxCorrectionEdit: correctionLimitLeft(workspace_, controls_, id); break;
        default: break;
    }
}

void WindowController::selectionChanged(ControlId id) {
    if (id == MeterList) selectMeter(workspace_, controls_);
}

void WindowController::doubleClicked(ControlId id) {
    // Does not select the row itself; that is left to selectionChanged.
    if (id == MeterList) read();
}

}  // namespace kvelt
