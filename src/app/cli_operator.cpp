/*
 * Plays the operator on the headless controls: it turns parsed options into item choices, typed
 * fields and clicks, so that the window's own handlers do the work. operateWindow sets up the
 * window, viewFile opens a file, and rewriteViewedFile then edits the ratios of the file viewed.
 * Dialog answers are set before the click that opens the dialog and cleared after it. Order
 * matters throughout, because some controls fill or disable others.
 */
#include "app/cli_operator.h"

#include <filesystem>
#include <optional>

#include "common/cp1251.h"
#include "link/port_resolution.h"

namespace kvelt {

namespace {

// Selects the item with that text, as a choice in the drop-down list does.
bool chooseItemByText(HeadlessControls& controls, ControlId combo, const std::string& text) {
    // The text has to match in full and the first match is taken; without one the selection stays
    // as it was.
    for (int i = 0; i < controls.itemCount(combo); ++i) {
        if (controls.itemText(combo, i) == text) {
            controls.chooseItem(combo, i);
            return true;
        }
    }
    return false;
}

void enterField(HeadlessControls& controls, ControlId field, const std::optional<std::string>& text) {
    // An option left out keeps what the window shows, while one given as an empty text still
    // empties the field.
    if (!text) return;
    // Options arrive as UTF-8, but the fields hold code page 1251.
    controls.type(field, utf8ToCp1251(*text));
    controls.leave(field);
}

void setBox(HeadlessControls& controls, ControlId box, bool checked) {
    // A click toggles, so clicking a box that is already right would turn it wrong.
    if (controls.isChecked(box) != checked) controls.click(box);
}

}  // namespace

std::string browsedFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error);
    // A path that cannot be made absolute is used as given. Otherwise "/data/./out//" is
    // normalized to "/data/out/" and loses its last slash below, while the root "/" is kept by the
    // size test.
    if (error) path = folder;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

void viewFile(const CliOptions& options, HeadlessControls& controls) {
    controls.setFileAnswer(browsedFolder(options.file.value_or("")));
    controls.click(ViewButton);
    controls.setFileAnswer(std::nullopt);
}

void rewriteViewedFile(const CliOptions& options, HeadlessControls& controls) {
    enterField(controls, ViewKtiEdit, options.kti);
    enterField(controls, ViewKtuEdit, options.ktu);
    enterField(controls, ViewMkEdit, options.mk);
    controls.click(RewriteButton);
}

bool operateWindow(const CliOptions& options, HeadlessControls& controls, std::string& problem) {
    // Asked before any control is touched.
    if ((options.clockOnly && !controls.isEnabled(ClockModeCheck)) ||
        (options.sync && !controls.isEnabled(SyncModeCheck))) {
        problem = "--clock-only and --sync need clock correction, which the stored settings "
                  "turn off (box \"Корректировать время\")";
        return false;
    }

    // A device of its own (a path, tcp:HOST:PORT) leaves the window's choice as it is.
    if (options.port && portNumber(*options.port) != 0 && !chooseItemByText(controls, PortCombo, *options.port)) {
        problem = "no port " + *options.port + " in the window";
        return false;
    }
    if (options.speed && !chooseItemByText(controls, SpeedCombo, *options.speed)) {
        problem = "no speed " + *options.speed + " in the window";
        return false;
    }
    // Commands other than read and read-all need no more than the port, the speed and the ratios
    // box.
    if (options.command != CliOptions::Command::Read &&
        options.command != CliOptions::Command::ReadAll) {
        if (options.noRatios) setBox(controls, RatiosCheck, false);
        return true;
    }

    if (options.workFolder) {
        controls.setFolderAnswer(browsedFolder(*options.workFolder));
        controls.click(FolderButton);
        controls.setFolderAnswer(std::nullopt);
    }

    // The serial number first: its handlers fill the modem number and the ratios from the
    // register, which the options that follow may then overwrite.
    enterField(controls, SerialEdit, options.serial);
    // read-all accepts none of --serial, --modem, --kti, --ktu and --mk, so for it these calls
    // leave the fields alone.
    enterField(controls, ModemEdit, options.modem);
    enterField(controls, KtiEdit, options.kti);
    enterField(controls, KtuEdit, options.ktu);
    enterField(controls, MkEdit, options.mk);
    enterField(controls, DepthEdit, options.depth);
    enterField(controls, MinCorrectionEdit, options.minCorrection);
    enterField(controls, MaxCorrectionEdit, options.maxCorrection);

    // "Корректировать время" first: unchecking it unchecks and disables the two mode boxes.
    if (options.noCorrection) setBox(controls, CorrectionCheck, false);
    if (options.clockOnly) setBox(controls, ClockModeCheck, true);
    if (options.sync) setBox(controls, SyncModeCheck, true);
    if (options.noRatios) setBox(controls, RatiosCheck, false);
    return true;
}

}  // namespace kvelt
