#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/archive_commands.h"
#include "app/batch_read.h"
#include "app/cli_options.h"
#include "app/cli_session.h"
#include "app/collection_file.h"
#include "files/ports_file.h"
#include "link/port_table.h"
#include "ui/read_outcome.h"
#include "ui/scan_outcome.h"
#include "ui/view_outcome.h"

namespace kvelt {

// What a command did, as its report needs it.
struct CommandResult {
    int status = 0;                   // the exit status so far
    ReadOutcome read;                 // read
    ScanOutcome scan;                 // scan
    ViewOutcome view;                 // view and rewrite
    RewriteOutcome rewrite;           // rewrite
    BatchOutcome batch;               // read-all
    std::optional<nlohmann::ordered_json> collectionRuns;  // collection: the day's runs
    PortTable ports;                  // ports
    PortsFile portsFile;              // ports: what of kvelt-ports.conf is ignored
    ArchiveReport archive;            // archive import, history, gaps
};

// One command of kvelt-cli: how it is named and what it accepts, how it runs and how it
// reports. The parser, main and the usage text all go by this table.
struct CliCommand {
    std::string_view name;
    CliOptions::Command command;
    std::span<const std::string_view> options;  // every option it accepts, "--name"
    bool takesFile = false;                     // view and rewrite work on an exchange file
    bool takesDate = false;                     // collection may be given a day
    bool takesArguments = false;                // archive and history take words after the name
    bool opensWindow = true;                    // ports answers without the window
    // It works from the stored settings (depth, work folder, port, speed), so it does not run
    // on the defaults when kvelt.ini is there but could not be read.
    bool usesStoredSettings = false;
    // Runs on the opened window (or the bare session when opensWindow is false).
    CommandResult (*run)(CliSession& session) = nullptr;
    // Prints the result as text or JSON, after the window closed; returns the exit status.
    int (*report)(CliSession& session, const CommandResult& result) = nullptr;

    bool accepts(std::string_view option) const;
};

std::span<const CliCommand> cliCommands();
// The entry of a command name; none for a name kvelt-cli does not know.
const CliCommand* findCliCommand(std::string_view name);
const CliCommand& cliCommand(CliOptions::Command command);

}  // namespace kvelt
