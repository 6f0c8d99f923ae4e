// kvelt-cli: the window's commands without a window, on headless controls, in the current
// folder or the one --folder or --user-folder names.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_read.h"
#include "app/batch_report.h"
#include "app/cli_operator.h"
#include "app/cli_options.h"
#include "app/cli_ports.h"
#include "app/cli_report.h"
#include "common/clock.h"
#include "common/file_ops.h"
#include "common/program_folder.h"
#include "kvelt_version.h"
#include "link/byte_trace.h"
#include "link/port_resolution.h"
#include "poll/program_instances.h"
#include "link/serial_port.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/profile_export.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    using namespace kvelt;

    CliOptions options;
    std::string problem;
    switch (parseCliOptions(argc, argv, options, problem)) {
        case ParseOutcome::Help: std::cout << cliUsageText(); return 0;
        case ParseOutcome::Version: std::cout << versionLine("kvelt-cli"); return 0;
        case ParseOutcome::UsageError:
            std::cerr << "kvelt-cli: " << problem << "\n\n" << cliUsageText();
            return ExitUsage;
        case ParseOutcome::Run: break;
    }
    if (options.folder || options.userFolder) {
        // A file named on the command line stays the one the user meant, wherever we work.
        if (options.file && !options.file->starts_with('/')) {
            std::error_code ignored;
            options.file = std::filesystem::absolute(*options.file, ignored).string();
        }
        bool entered = options.folder ? enterProgramFolder(*options.folder, problem)
                                      : enterUserProgramFolder(problem);
        if (!entered) {
            std::cerr << "kvelt-cli: " << problem << '\n';
            return ExitFolderUnusable;
        }
    }

    ProgramInstances program;
    if (options.command == CliOptions::Command::Ports) {
        printPortTable(std::cout, readPortTable(program.resolver), options.json);
        return 0;
    }
    if (options.port && portNumber(*options.port) == 0) program.resolver.giveDeviceForThisRun(*options.port);
    if (!program.startLine(options.trace.value_or(traceFileFromEnvironment()), problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        return ExitUsage;
    }
    std::unique_ptr<Workspace>& workspace = program.workspace;

    HeadlessControls controls;
    controls.setYesNoAnswer(options.yes);
    // Each line of a message on a line of its own (the port's failure names its cause on
    // the second).
    controls.setMessageHandler([](std::string_view text) {
        for (std::size_t end; !text.empty(); text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1)) {
            end = text.find('\n');
            std::cerr << "kvelt: " << messageLine(text.substr(0, end)) << '\n';
        }
        std::cerr.flush();
    });

    MainWindow window(*workspace, controls);
    window.open();
    if (!operateWindow(options, controls, problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        window.close(CloseResult::Cancel);
        return ExitUsage;
    }

    if (workspace->settingsFile.unreadable && usesStoredSettings(options.command)) {
        // Run on the defaults, the command would read the wrong depth into the wrong folder;
        // the stored file is kept as it is for the next run.
        PathText settings = pathInFolder(workspace->folders.startFolder, SettingsFileName);
        std::cerr << "kvelt-cli: not read, nothing done: " << absoluteFilePath(settings.view()) << '\n';
        window.close(CloseResult::Cancel);
        return ExitNotSaved;
    }

    ReadOutcome read;
    std::vector<MeterOutcome> batch;
    int status = 0;
    switch (options.command) {
        case CliOptions::Command::Read:
            controls.click(ReadButton);
            read = window.lastRead();
            status = readExitStatus(read);
            break;
        case CliOptions::Command::Scan:
            controls.click(ScanButton);
            status = scanExitStatus(window.lastPollRan());
            break;
        case CliOptions::Command::View:
        case CliOptions::Command::Rewrite:
            status = viewAndRewrite(options, controls) ? 0 : ExitStoppedByMessage;
            break;
        case CliOptions::Command::Register:
            status = workspace->meterRegister.fileUnreadable ? ExitStoppedByMessage : 0;
            break;
        case CliOptions::Command::Ports: break;  // answered before the window opened
        case CliOptions::Command::ReadAll: {
            BatchPlan plan{options.serialList, options.sinceLast, options.retryCount};
            batch = readAllMeters(plan, window, [&](const MeterOutcome& outcome) {
                if (options.json) printMeterJsonLine(std::cout, outcome);
            });
            if (batch.empty()) std::cerr << "kvelt-cli: the meter register holds no meters\n";
            status = batchExitStatus(batch);
            break;
        }
    }
    bool registerSaved = window.close(CloseResult::Cancel);
    for (const std::string& file : unsavedFiles(*workspace, registerSaved)) {
        std::cerr << "kvelt-cli: not saved: " << file << '\n';
        if (status == 0) status = ExitNotSaved;
    }

    switch (options.command) {
        case CliOptions::Command::Read:
            printReadReport(std::cout, read, workspace->clock, controls, options.json);
            break;
        case CliOptions::Command::Scan: printScanReport(std::cout, controls, options.json); break;
        case CliOptions::Command::View:
            if (options.csv) {
                // Only the profile goes to standard output, so that it can be redirected to a file.
                std::optional<LoadProfile> profile = viewedProfile(*workspace, controls);
                if (profile) {
                    std::cout << formatProfileCsv(*profile, options.separator.value_or(";").front());
                } else if (status == 0) {
                    std::cerr << "kvelt-cli: no load profile could be read from " << *options.file << '\n';
                    status = ExitStoppedByMessage;
                }
                break;
            }
            printViewReport(std::cout, *options.file, controls, options.json,
                            options.json ? viewedProfile(*workspace, controls) : std::nullopt);
            break;
        case CliOptions::Command::Rewrite:
            printViewReport(std::cout, *options.file, controls, options.json);
            break;
        case CliOptions::Command::Register: printRegisterReport(std::cout, *workspace, options.json); break;
        case CliOptions::Command::ReadAll:
            if (options.json) printBatchSummaryJson(std::cout, batch, status);
            else printBatchTable(std::cout, batch);
            break;
        case CliOptions::Command::Ports: break;
    }
    return status;
}
