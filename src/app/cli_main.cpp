// kvelt-cli: the window's read command and line scan without a window, on headless
// controls, in the current folder.

#include <iostream>
#include <memory>
#include <string>

#include "app/cli_operator.h"
#include "app/cli_options.h"
#include "app/cli_ports.h"
#include "app/cli_report.h"
#include "common/clock.h"
#include "common/file_ops.h"
#include "link/byte_trace.h"
#include "link/port_resolution.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    using namespace kvelt;

    CliOptions options;
    std::string problem;
    switch (parseCliOptions(argc, argv, options, problem)) {
        case ParseOutcome::Help: std::cout << cliUsageText(); return 0;
        case ParseOutcome::UsageError:
            std::cerr << "kvelt-cli: " << problem << "\n\n" << cliUsageText();
            return ExitUsage;
        case ParseOutcome::Run: break;
    }

    PortResolver resolver;
    if (options.command == CliOptions::Command::Ports) {
        printPortTable(std::cout, readPortTable(resolver), options.json);
        return 0;
    }
    if (options.port && portNumber(*options.port) == 0) resolver.giveDeviceForThisRun(*options.port);

    LinePortWithTrace line;
    if (!line.start(options.trace.value_or(traceFileFromEnvironment()), problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        return ExitUsage;
    }

    Clock clock;
    PosixFileOps files;
    auto workspace = std::make_unique<Workspace>(clock, files);
    workspace->link.port = &line.port();
    workspace->link.resolver = &resolver;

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
