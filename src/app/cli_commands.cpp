/*
 * Holds the table of kvelt-cli's commands and the run and report functions behind its entries. A
 * run function works on the session, mostly by clicking a headless control or calling a reader,
 * and copies what came of it into a CommandResult. The report function gets that result later,
 * after the window has closed, prints it and returns the exit status. Results therefore have to be
 * complete in CommandResult when run returns. The parser finds entries by name and main finds them
 * by Command value.
 */
#include "app/cli_commands.h"

#include <algorithm>
#include <optional>

#include "app/batch_report.h"
#include "app/cli_operator.h"
#include "app/cli_ports.h"
#include "app/cli_report.h"
#include "app/collection_report.h"
#include "files/exchange_profile.h"
#include "ui/fill_gaps_depth.h"
#include "ui/profile_export.h"

namespace kvelt {

namespace {

using Command = CliOptions::Command;

// The parser refuses an option that is missing from a command's list, even when another command
// takes it: read has --serial, while read-all has --serials. A new option needs its place here as
// well as in the parser's own tables.
constexpr std::string_view ReadOptions[] = {
    "--port", "--allowance-ms", "--speed", "--modem", "--serial", "--depth", "--kti", "--ktu", "--mk", "--min", "--max",
    "--no-correction", "--clock-only", "--sync", "--no-ratios", "--work-folder", "--trace", "--json", "--yes",
    "--folder", "--user-folder"};
constexpr std::string_view ReadAllOptions[] = {
    "--serials", "--since-last", "--fill-gaps", "--retries", "--port", "--allowance-ms", "--speed", "--depth",
    "--min", "--max",
    "--no-correction", "--no-ratios", "--work-folder", "--trace", "--json", "--yes",
    "--folder", "--user-folder"};
constexpr std::string_view ScanOptions[] = {"--port", "--allowance-ms", "--speed", "--trace", "--json", "--yes",
                                            "--folder", "--user-folder"};
constexpr std::string_view ViewOptions[] = {"--no-ratios", "--json", "--csv", "--separator",
                                            "--folder", "--user-folder"};
constexpr std::string_view RewriteOptions[] = {"--kti", "--ktu", "--mk", "--no-ratios", "--json",
                                               "--folder", "--user-folder"};
constexpr std::string_view ListOptions[] = {"--json", "--folder", "--user-folder"};
constexpr std::string_view CollectionOptions[] = {"--json", "--folder", "--user-folder"};
constexpr std::string_view HistoryOptions[] = {"--from", "--to", "--csv", "--json", "--no-ratios",
                                               "--folder", "--user-folder"};
constexpr std::string_view GapsOptions[] = {"--since", "--serials", "--json", "--folder", "--user-folder"};

// The result of a command that has nothing to report but its status.
CommandResult endedWith(int status) {
    CommandResult result;
    result.status = status;
    return result;
}

CommandResult runRead(CliSession& session) {
    session.controls().click(ReadButton);
    CommandResult result;
    // Taken after the click, since it is the click that makes the read. The copy in result is what
    // the report prints once the window is closed.
    result.read = session.window().lastRead();
    result.status = readExitStatus(result.read);
    return result;
}

int reportRead(CliSession& session, const CommandResult& result) {
    // Both notices go to the error stream, so standard output holds the report alone, which
    // matters to a program that parses the --json form.
    reportNotArchived(session.err(), result.read.archive);
    reportLineLoss(session.err(), result.read);
    printReadReport(session.out(), result.read, session.workspace().clock, session.controls(),
                    session.options().json);
    return result.status;
}

CommandResult runScan(CliSession& session) {
    session.controls().click(ScanButton);
    CommandResult result;
    result.scan = session.window().lastScan();
    // A scan that never probed the line was stopped before it began, which gives status 100; one
    // that probed gives 0, whatever it found.
    result.status = result.scan.probed() ? 0 : ExitStoppedByMessage;
    return result;
}

int reportScan(CliSession& session, const CommandResult& result) {
    printScanReport(session.out(), result.scan, session.controls(), session.options().json);
    return result.status;
}

CommandResult runView(CliSession& session) {
    viewFile(session.options(), session.controls());
    CommandResult result;
    result.view = session.window().lastView();
    result.status = result.view.viewed() ? 0 : ExitStoppedByMessage;
    return result;
}

CommandResult runRewrite(CliSession& session) {
    CommandResult result = runView(session);
    // The rewrite works on the file that the view has loaded, so nothing is typed or clicked
    // without one. The result keeps the view's status 100 and a default rewrite outcome.
    if (!result.view.viewed()) return result;
    rewriteViewedFile(session.options(), session.controls());
    result.rewrite = session.window().lastRewrite();
    result.status = result.rewrite.exchangeFile.written() ? 0 : ExitStoppedByMessage;
    return result;
}

// The pointer aims into the caller's ViewOutcome and is good only as long as that lives; it is
// null when no file was viewed.
const ViewedExchange* shownValues(const ViewOutcome& view) { return view.viewed() ? &view.shown : nullptr; }

int reportView(CliSession& session, const CommandResult& result) {
    const CliOptions& options = session.options();
    if (!options.csv) {
        // The load profile is worked out only for JSON; the text report is given none.
        printViewReport(session.out(), *options.file, shownValues(result.view), session.controls(), options.json,
                        options.json ? viewedProfile(session.workspace(), result.view) : std::nullopt);
        return result.status;
    }
    // Only the profile goes to standard output, so that it can be redirected to a file.
    std::optional<LoadProfile> profile = viewedProfile(session.workspace(), result.view);
    if (profile) {
        // The separator is a semicolon unless the option names the comma.
        session.out() << formatProfileCsv(*profile, options.separator.value_or(";").front());
    } else if (result.status == 0) {
        // Status 0 here means that the file was viewed but yielded no profile, which would
        // otherwise leave an empty output with a status of success. Any other status already tells
        // of a failure and is returned as it stands.
        session.err() << "kvelt-cli: no load profile could be read from " << *options.file << '\n';
        return ExitStoppedByMessage;
    }
    return result.status;
}

// The header as written and the readings times the new ratios; what the view showed when
// nothing was written.
int reportRewrite(CliSession& session, const CommandResult& result) {
    // Both choices point into result, which outlives the print call. With neither a written file
    // nor a viewed one the pointer is null, and the report is still printed.
    const ViewedExchange* shown = result.rewrite.exchangeFile.written() ? &result.rewrite.written
                                                                        : shownValues(result.view);
    printViewReport(session.out(), *session.options().file, shown, session.controls(), session.options().json);
    return result.status;
}

CommandResult runRegister(CliSession& session) {
    // An unreadable register file gives status 100, yet the report still prints the register as
    // the workspace holds it.
    return endedWith(session.workspace().meterRegister.fileUnreadable ? ExitStoppedByMessage : 0);
}

int reportRegister(CliSession& session, const CommandResult& result) {
    printRegisterReport(session.out(), session.workspace(), session.options().json);
    return result.status;
}

CommandResult runPorts(CliSession& session) {
    CommandResult result;
    // This command runs without the window, so it takes the resolver and the file access from the
    // program instances and not from the workspace. The status stays 0.
    ProgramInstances& program = session.program();
    result.ports = readPortTable(program.resolver);
    result.portsFile = readPortsFile(program.files, program.portsFile);
    return result;
}

int reportPorts(CliSession& session, const CommandResult& result) {
    printPortTable(session.out(), result.ports, result.portsFile, session.options().json);
    return result.status;
}

CommandResult runReadAll(CliSession& session) {
    const CliOptions& options = session.options();
    // The since-last choice is also switched on for --fill-gaps, which falls back on it for a
    // meter without gaps. The last member, depthFor, stays empty unless gaps are to be filled.
    BatchPlan plan{options.serialList, options.sinceLast || options.fillGaps, options.retryCount, {}};
    // Declared outside the if block because depthFor keeps a reference to it and has to find it
    // alive while readAllMeters runs.
    ReadingsArchive archive;
    if (options.fillGaps) {
        // A failed open does not end the command: the message goes out, depthFor is set all the
        // same and the batch is read.
        if (!archive.open(archivePathOf(session.workspace())))
            session.err() << "kvelt-cli: archive not opened; every meter is read as since its last read\n";
        const Clock& clock = session.workspace().clock;
        plan.depthFor = [&](int32_t serial) { return fillGapsDepth(archive, clock, serial); };
    }
    CommandResult result;
    result.batch = readAllMeters(plan, session.window(), [&](const MeterOutcome& outcome) {
        // The callback runs after every attempt, so a meter that failed and was read again has
        // more than one line, told apart by "attempt". Without --json nothing is printed here, and
        // the table comes from the report.
        if (options.json) printMeterJsonLine(session.out(), outcome);
    });
    if (result.batch.meters.empty()) session.err() << "kvelt-cli: the meter register holds no meters\n";
    result.status = batchExitStatus(result.batch.meters);

    Workspace& workspace = session.workspace();
    // The start of the run decides the day, in local time: a run from 23:50 to 00:20 is filed
    // under the day on which it began.
    PathText summary = collectionFilePath(workspace.folders, workspace.settings,
                                          workspace.clock.toLocal(result.batch.startTime));
    FileOutcome saved = addCollectionRun(collectionRun(result.batch, workspace.clock), summary, workspace.files);
    // Only a message: the exit status goes on telling how the meters fared, not whether the
    // summary was saved.
    if (!saved.written())
        session.err() << "kvelt-cli: the run's summary could not be saved in " << saved.path << '\n';
    return result;
}

int reportReadAll(CliSession& session, const CommandResult& result) {
    for (const MeterOutcome& outcome : result.batch.meters) reportNotArchived(session.err(), outcome.outcome.archive);
    // With --json the meters' own lines went out during the run, so only the summary is left.
    // Printing it here and not in runReadAll lets it carry the status as it stands after the
    // window closed.
    if (session.options().json) printBatchSummaryJson(session.out(), result.batch.meters, result.status);
    else printBatchTable(session.out(), result.batch.meters);
    return result.status;
}

CommandResult runCollection(CliSession& session) {
    Workspace& workspace = session.workspace();
    // Without a DATE the day is today by the workspace's clock, in local time, which is also how
    // read-all picks the file it adds to.
    BrokenTime day = session.options().collectionDate.value_or(workspace.clock.toLocal(workspace.clock.now()));
    PathText path = collectionFilePath(workspace.folders, workspace.settings, day);
    CommandResult result;
    result.collectionRuns = loadCollection(path, workspace.files);
    // When nothing could be loaded the optional stays empty and the status becomes 100;
    // reportCollection then prints nothing and passes that status on.
    if (!result.collectionRuns) {
        session.err() << "kvelt-cli: no collection summary in " << path.view() << '\n';
        result.status = ExitStoppedByMessage;
    }
    return result;
}

int reportCollection(CliSession& session, const CommandResult& result) {
    if (result.collectionRuns) printCollection(session.out(), *result.collectionRuns, session.options().json);
    return result.status;
}

// The archive commands: their run functions fill the report, the report prints it.
template <ArchiveReport (*Run)(CliSession&, int&)>
CommandResult runOnArchive(CliSession& session) {
    CommandResult result;
    // Run sets the exit status through the reference and returns the report. As Run is a template
    // argument, each use makes a plain function that fits the run pointer of CliCommand.
    result.archive = Run(session, result.status);
    return result;
}

// The counterpart for printing: it hands Print only the archive part of the result, and the status
// comes from the run, so a print function cannot change it.
template <void (*Print)(CliSession&, const ArchiveReport&)>
int reportArchive(CliSession& session, const CommandResult& result) {
    Print(session, result.archive);
    return result.status;
}

// Fields left out keep the defaults of CliCommand, so an entry opens the window unless it says
// otherwise. The initializers have to follow the order in which the struct declares its fields.
// read must stay first, because cliCommand falls back on the first entry.
constexpr CliCommand Commands[] = {
    {.name = "read", .command = Command::Read, .options = ReadOptions, .usesStoredSettings = true,
     .run = runRead, .report = reportRead},
    {.name = "scan", .command = Command::Scan, .options = ScanOptions, .usesStoredSettings = true,
     .run = runScan, .report = reportScan},
    {.name = "view", .command = Command::View, .options = ViewOptions, .takesFile = true,
     .run = runView, .report = reportView},
    {.name = "rewrite", .command = Command::Rewrite, .options = RewriteOptions, .takesFile = true,
     .run = runRewrite, .report = reportRewrite},
    {.name = "register", .command = Command::Register, .options = ListOptions,
     .run = runRegister, .report = reportRegister},
    {.name = "ports", .command = Command::Ports, .options = ListOptions, .opensWindow = false,
     .run = runPorts, .report = reportPorts},
    {.name = "read-all", .command = Command::ReadAll, .options = ReadAllOptions, .usesStoredSettings = true,
     .run = runReadAll, .report = reportReadAll},
    {.name = "collection", .command = Command::Collection, .options = CollectionOptions, .takesDate = true,
     .usesStoredSettings = true, .run = runCollection, .report = reportCollection},
    {.name = "archive", .command = Command::Archive, .options = ListOptions, .takesArguments = true,
     .opensWindow = false, .run = runOnArchive<runArchiveImport>, .report = reportArchive<printArchiveImport>},
    {.name = "history", .command = Command::History, .options = HistoryOptions, .takesArguments = true,
     .opensWindow = false, .run = runOnArchive<runHistory>, .report = reportArchive<printHistory>},
    {.name = "gaps", .command = Command::Gaps, .options = GapsOptions,
     .run = runOnArchive<runGaps>, .report = reportArchive<printGaps>},
};

}  // namespace

bool CliCommand::accepts(std::string_view option) const {
    // The match is exact, so the caller has to cut off any "=value" before asking.
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The span covers a constant array that lives as long as the program, so callers may keep it or
// pointers into it.
std::span<const CliCommand> cliCommands() { return Commands; }

const CliCommand* findCliCommand(std::string_view name) {
    for (const CliCommand& entry : Commands)
        if (entry.name == name) return &entry;
    return nullptr;
}

const CliCommand& cliCommand(CliOptions::Command command) {
    for (const CliCommand& entry : Commands)
        if (entry.command == command) return entry;
    // Reached only for a value without an entry. The parser takes options.command from an entry of
    // this table, so a parsed command is found above.
    return Commands[0];
}

}  // namespace kvelt
