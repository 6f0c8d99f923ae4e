// kvelt-cli: the window's read command and line scan without a window, on headless
// controls, in the current folder or the one --folder or --user-folder names.

#include <iostream>
#include <memory>
#include <string>

#include "app/cli_operator.h"
#include "app/cli_options.h"
#include "app/cli_report.h"
#include "common/clock.h"
#include "common/file_ops.h"
#include "common/program_folder.h"
#include "kvelt_version.h"
#include "link/serial_port.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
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
        bool entered = options.folder ? enterProgramFolder(*options.folder, problem)
                                      : enterUserProgramFolder(problem);
        if (!entered) {
            std::cerr << "kvelt-cli: " << problem << '\n';
            return ExitFolderUnusable;
        }
    }

    Clock clock;
    PosixFileOps files;
    auto workspace = std::make_unique<Workspace>(clock, files);
    std::unique_ptr<SerialPort> port = makePosixSerialPort();
    workspace->link.port = port.get();

    HeadlessControls controls;
    controls.setYesNoAnswer(options.yes);
    controls.setMessageHandler(
        [](std::string_view text) { std::cerr << "kvelt: " << messageLine(text) << std::endl; });

    MainWindow window(*workspace, controls);
    window.open();
    if (!operateWindow(options, controls, problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        window.close(CloseResult::Cancel);
        return ExitUsage;
    }

    std::size_t firstCommandMessage = controls.messages().size();
    markPollNotRun(*workspace);
    bool isRead = options.command == CliOptions::Command::Read;
    controls.click(isRead ? ReadButton : ScanButton);

    // Facts first: closing may show its own message, which the report then lists too.
    ReadFacts facts;
    if (isRead) facts = readFacts(*workspace, controls, firstCommandMessage);
    int status = isRead ? readExitStatus(facts) : scanExitStatus(*workspace);
    window.close(CloseResult::Cancel);

    if (isRead)
        printReadReport(std::cout, facts, controls, options.json);
    else
        printScanReport(std::cout, controls, options.json);
    return status;
}
