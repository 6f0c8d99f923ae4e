#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "app/cli_options.h"
#include "poll/program_instances.h"
#include "ui/headless_controls.h"
#include "ui/window_controller.h"

namespace kvelt {

// Enters the folder of --folder or --user-folder, if one is given; a relative file named on
// the command line is made absolute first, so that it stays the file the user meant. False,
// with problem, when the folder could not be made or entered.
bool enterChosenFolder(CliOptions& options, std::string& problem);

// The work folder of --work-folder, if one is given, made ready before anything else is
// done: made when missing, and replaced by the absolute path the folder browser would
// give. False, with problem naming the folder as it was typed, when it cannot be made or
// the settings cannot hold its name (not in code page 1251, longer than 79 characters).
bool prepareWorkFolder(CliOptions& options, std::string& problem);

// What a kvelt-cli command runs on: its options, the program's single instances, the output
// streams and, for the commands that need it, the window opened on headless controls.
class CliSession {
public:
    CliSession(const CliOptions& options, ProgramInstances& program, std::ostream& out,
               std::ostream& err);

    // Starts the line, opens the window and sets the fields the options name as an operator
    // would. The exit status when the command must not run: the trace file or a field could
    // not be set, or kvelt.ini could not be read and the command works from it (the window
    // is closed again then).
    std::optional<int> openWindow(bool usesStoredSettings);
    // Closes the window as Cancel does (the register is saved) and names on err each file
    // not saved; that turns a status of 0 into ExitNotSaved. Without a window, the status.
    int closeWindow(int status);

    const CliOptions& options() const { return options_; }
    ProgramInstances& program() { return program_; }
    Workspace& workspace() { return *program_.workspace; }
    HeadlessControls& controls() { return controls_; }
    WindowController& window() { return *window_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    const CliOptions& options_;
    ProgramInstances& program_;
    std::ostream& out_;
    std::ostream& err_;
    HeadlessControls controls_;
    std::optional<WindowController> window_;
};

}  // namespace kvelt
