// kvelt-cli: the window's commands without a window, on headless controls, in the current
// folder or the one --folder or --user-folder names. Each command is an entry of the
// command table (cli_commands.h).

#include <iostream>
#include <optional>
#include <string>

#include "app/cli_commands.h"
#include "app/cli_options.h"
#include "app/cli_session.h"
#include "kvelt_version.h"
#include "poll/program_instances.h"

int main(int argc, char** argv) {
    using namespace kvelt;

    CliOptions options;
    std::string problem;
    switch (parseCliOptions(argc, argv, options, problem)) {
        case ParseOutcome::Help: std::cout << cliUsageText(); return 0;
        case ParseOutcome::Version: std::cout << versionLine("kvelt-cli"); return 0;
        case ParseOutcome::UsageError:
            std::cerr << "kvelt-cli: " << problem << "; see kvelt-cli --help\n";
            return ExitUsage;
        case ParseOutcome::Run: break;
    }
    if (!enterChosenFolder(options, problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        return ExitFolderUnusable;
    }
    if (!prepareWorkFolder(options, problem)) {
        std::cerr << "kvelt-cli: " << problem << '\n';
        return ExitStoppedByMessage;
    }

    ProgramInstances program;
    CliSession session(options, program, std::cout, std::cerr);
    const CliCommand& command = cliCommand(options.command);
    if (command.opensWindow) {
        if (std::optional<int> refused = session.openWindow(command.usesStoredSettings)) return *refused;
    }
    CommandResult result = command.run(session);
    result.status = session.closeWindow(result.status);
    return command.report(session, result);
}
