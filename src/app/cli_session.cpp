/*
 * Puts a command's folders in place, then holds the window open around the command's own work. The
 * two folder functions rewrite the options in place with absolute paths. A CliSession only refers
 * to the options, the program and the streams, so these must outlive it. openWindow starts the
 * line before it builds the window and answers with an exit status when the command must not go
 * on; closeWindow passes the command's status through, changed only if it was 0.
 */
#include "app/cli_session.h"

#include <filesystem>

#include "app/cli_operator.h"
#include "app/cli_ports.h"
#include "app/cli_report.h"
#include "common/cp1251.h"
#include "common/program_folder.h"
#include "files/folders.h"
#include "files/settings.h"
#include "link/byte_trace.h"
#include "link/port_resolution.h"

namespace kvelt {

// With both folders given, --folder wins.
bool enterChosenFolder(CliOptions& options, std::string& problem) {
    if (!options.folder && !options.userFolder) return true;
    if (options.file && !options.file->starts_with('/')) {
        std::error_code ignored;
        options.file = std::filesystem::absolute(*options.file, ignored).string();
    }
    return options.folder ? enterProgramFolder(*options.folder, problem) : enterUserProgramFolder(problem);
}

bool prepareWorkFolder(CliOptions& options, std::string& problem) {
    if (!options.workFolder) return true;
    const std::string typed = *options.workFolder;
    // The typed text is kept for the messages, and the option itself changes only once every check
    // has passed.
    const std::string chosen = browsedFolder(typed);
    std::optional<std::string> stored = utf8ToCp1251Exactly(chosen);
    if (!stored) {
        problem = "--work-folder '" + typed + "': its name has characters code page 1251 cannot hold";
        return false;
    }
    // Counts bytes of code page 1251, where a Cyrillic letter takes one, not the two it takes in
    // UTF-8. A path of 79 fits and one of 80 is refused.
    if (stored->size() >= SettingsRecord::WorkFolderSize) {
        problem = "--work-folder '" + typed + "': as an absolute path (" + chosen + ") it is longer than " +
                  std::to_string(SettingsRecord::WorkFolderSize - 1) + " characters";
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(chosen, error);
    // The error is tested first because is_directory writes to the same variable and would wipe
    // out the cause.
    if (error || !std::filesystem::is_directory(chosen, error)) {
        problem = "--work-folder '" + typed + "' cannot be made: " +
                  (error ? error.message() : std::string("a file of that name is in the way"));
        return false;
    }
    options.workFolder = chosen;
    return true;
}

CliSession::CliSession(const CliOptions& options, ProgramInstances& program, std::ostream& out,
                       std::ostream& err)
    : options_(options), program_(program), out_(out), err_(err) {}

std::optional<int> CliSession::openWindow(bool usesStoredSettings) {
    std::string problem;
    if (options_.port && portNumber(*options_.port) == 0)
        program_.resolver.giveDeviceForThisRun(*options_.port, options_.allowanceMs);
    // The capture binds the stream itself, not this session, so the handler needs only the stream
    // to stay alive.
    program_.portsFileIgnoredSome = [&err = err_](const PortsFile& file) { printPortsFileNotices(err, file); };
    if (!program_.startLine(options_.trace.value_or(traceFileFromEnvironment()), problem)) {
        err_ << "kvelt-cli: " << problem << '\n';
        return ExitUsage;
    }

    // The answer and the handler are set before the window opens, so messages shown while opening
    // reach them too.
    controls_.setYesNoAnswer(options_.yes);
    // Each line of a message on a line of its own (the port's failure names its cause on
    // the second).
    controls_.setMessageHandler([&err = err_](std::string_view text) {
        // "a\nb" gives two prefixed lines; a line end that closes the text adds no empty third
        // one, and an empty text prints nothing.
        for (std::size_t end; !text.empty(); text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1)) {
            end = text.find('\n');
            err << "kvelt-cli: " << messageLine(text.substr(0, end)) << '\n';
        }
        err.flush();
    });

    WindowController& window = window_.emplace(workspace(), controls_);
    window.open();
    if (!operateWindow(options_, controls_, problem)) {
        err_ << "kvelt-cli: " << problem << '\n';
        window.close(CloseResult::Cancel);
        return ExitUsage;
    }
    if (workspace().settingsFile.unreadable && usesStoredSettings) {
        // Run on the defaults, the command would read the wrong depth into the wrong folder;
        // the stored file is kept as it is for the next run.
        PathText settings = pathInFolder(workspace().folders.startFolder, SettingsFileName);
        err_ << "kvelt-cli: not read, nothing done: " << absoluteFilePath(settings.view()) << '\n';
        window.close(CloseResult::Cancel);
        return ExitNotSaved;
    }
    return std::nullopt;
}

int CliSession::closeWindow(int status) {
    if (!window_) return status;
    bool registerSaved = window_->close(CloseResult::Cancel);
    for (const std::string& file : unsavedFiles(workspace(), registerSaved)) {
        err_ << "kvelt-cli: not saved: " << file << '\n';
        // A status the command already failed with is kept, so an unsaved file does not hide it.
        if (status == 0) status = ExitNotSaved;
    }
    return status;
}

}  // namespace kvelt
