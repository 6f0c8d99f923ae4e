/*
 * Runs the archive commands in two halves: a run function fills an ArchiveReport and sets the exit
 * status, and the matching print function writes that report as JSON or as text. The run functions
 * go through onOpenArchive, which calls the command's body only on an archive that opened. Errors
 * go to the session's error stream while running, so a print function given a report without an
 * opened archive writes nothing.
 */
#include "app/archive_commands.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/batch_read.h"
#include "app/cli_options.h"
#include "app/cli_report.h"
#include "app/json_output.h"
#include "app/profile_json.h"
#include "ui/archive_history.h"

namespace kvelt {

namespace {

// Whether a command adds to the archive (and so makes it when missing) or only looks.
enum class ArchiveUse { Adds, Looks };

// On failure it has already told the user and set the status, so the caller only has to skip its
// work.
bool openArchive(CliSession& session, ArchiveUse use, ReadingsArchive& archive, ArchiveReport& report,
                 int& status) {
    report.archivePath = archivePathOf(session.workspace());
    report.opened = use == ArchiveUse::Adds ? archive.open(report.archivePath) : archive.openExisting(report.archivePath);
    if (report.opened) return true;
    // A missing archive gets its own message, since there is no further detail to show for it.
    if (report.opened.status == ArchiveResult::Missing)
        session.err() << "kvelt-cli: no archive: " << absoluteFilePath(report.archivePath) << '\n';
    else
        session.err() << "kvelt-cli: archive not opened: " << absoluteFilePath(report.archivePath) << " ("
                      << report.opened.detail << ")\n";
    status = ExitStoppedByMessage;
    return false;
}

// The report of a command run on the opened archive; status 100 when it could not be opened.
template <typename Command>
ArchiveReport onOpenArchive(CliSession& session, ArchiveUse use, int& status, Command command) {
    ArchiveReport report;
    // Set before opening, so that a command's body touches status only when something goes wrong.
    status = 0;
    // Lives only for this call, so the command must put everything the print function needs into
    // the report.
    ReadingsArchive archive;
    if (openArchive(session, use, archive, report, status)) command(archive, report);
    return report;
}

// Gives the same status as an archive that did not open, but report.opened stays true, so the
// print function still writes whatever the report holds.
void failedQuery(CliSession& session, const ArchiveResult& result, int& status) {
    session.err() << "kvelt-cli: archive not read (" << result.detail << ")\n";
    status = ExitStoppedByMessage;
}

// A bar on standard error while the files go in, when it is a terminal.
class ImportProgress {
public:
    // The terminal test is made on the process's standard error, as a stream cannot tell its
    // descriptor; err is expected to lead there.
    explicit ImportProgress(std::ostream& err) : err_(err), shown_(::isatty(STDERR_FILENO) == 1) {}
    void operator()(std::size_t done, std::size_t count) {
        // Keeps carriage returns and bars out of a redirected error output.
        if (!shown_) return;
        constexpr std::size_t Width = 40;
        // 5 of 20 files fill 10 of the 40 places; multiplying first keeps the integer division
        // from giving 0. No files at all counts as a full bar, which also avoids dividing by zero.
        // done must not exceed count, or the padding below would wrap to a huge length.
        std::size_t filled = count == 0 ? Width : done * Width / count;
        // The carriage return redraws the bar in place, and the line ends only when the last file
        // is done.
        err_ << "\rkvelt-cli: [" << std::string(filled, '#') << std::string(Width - filled, ' ') << "] " << done << '/'
             << count << (done == count ? "\n" : "") << std::flush;
    }

private:
    std::ostream& err_;
    bool shown_;
};

}  // namespace

ArchiveReport runArchiveImport(CliSession& session, int& status) {
    return onOpenArchive(session, ArchiveUse::Adds, status, [&](ReadingsArchive& archive, ArchiveReport& report) {
        // The first argument is skipped and the rest are the paths, so there must be at least one
        // argument.
        std::vector<std::string> paths(session.options().arguments.begin() + 1, session.options().arguments.end());
        // Collects what is refused while looking for files, before the import has a summary of its
        // own.
        std::vector<RefusedFile> refused;
        std::vector<std::string> files = exchangeFilesUnder(paths, refused);
        ImportProgress progress(session.err());
        report.imported = importExchangeFiles(archive, files, session.workspace().clock, session.workspace().files,
                                              [&](std::size_t done, std::size_t count) { progress(done, count); });
        // Only possible after the import, whose result replaces the whole summary. Files refused
        // during the search come first in the list.
        report.imported.refused.insert(report.imported.refused.begin(), refused.begin(), refused.end());
        // A single refused file is enough for this status, even when others were added.
        if (!report.imported.refused.empty()) status = ExitSomeMetersFailed;
    });
}

void printArchiveImport(CliSession& session, const ArchiveReport& report) {
    if (!report.opened) return;
    const ImportSummary& summary = report.imported;
    if (session.options().json) {
        nlohmann::ordered_json json;
        json["archive"] = absoluteFilePath(report.archivePath);
        json["files"] = summary.files;
        json["alreadyArchived"] = summary.alreadyArchived;
        json["intervals"] = summary.intervals;
        // Made an array explicitly, so that an empty list prints as [] and not as null.
        json["refused"] = nlohmann::ordered_json::array();
        for (const RefusedFile& file : summary.refused) json["refused"].push_back({{"path", file.path}, {"why", file.why}});
        session.out() << jsonText(json, 2) << '\n';
        return;
    }
    session.out() << "archive\t" << absoluteFilePath(report.archivePath) << "\nfiles added\t" << summary.files
                  << "\nalready archived\t" << summary.alreadyArchived << "\nintervals\t" << summary.intervals
                  << "\nrefused\t" << summary.refused.size() << '\n';
    // These rows start with the same word as the count above, but have three columns where the
    // count has two.
    for (const RefusedFile& file : summary.refused) session.out() << "refused\t" << file.path << '\t' << file.why << '\n';
}

ArchiveReport runHistory(CliSession& session, int& status) {
    return onOpenArchive(session, ArchiveUse::Looks, status, [&](ReadingsArchive& archive, ArchiveReport& report) {
        const CliOptions& options = session.options();
        // Days are numbers in the form yyyymmdd, so 0 and 99991231 leave a side that was not given
        // unbounded.
        ArchiveResult read = archive.history(options.historySerial, options.fromDay.value_or(0),
                                             options.toDay.value_or(99991231), report.history);
        if (!read) failedQuery(session, read, status);
    });
}

void printHistory(CliSession& session, const ArchiveReport& report) {
    if (!report.opened) return;
    const CliOptions& options = session.options();
    bool withRatios = !options.noRatios;
    if (options.json) {
        nlohmann::ordered_json json;
        json["serial"] = options.historySerial;
        // Tells the reader of the JSON which way the profile was made, as the option itself is not
        // visible there.
        json["withRatios"] = withRatios;
        json["profile"] = profileJson(historyProfile(options.historySerial, report.history, withRatios));
        session.out() << jsonText(json, 2) << '\n';
        return;
    }
    session.out() << formatHistoryCsv(report.history, withRatios, ';');
}

ArchiveReport runGaps(CliSession& session, int& status) {
    return onOpenArchive(session, ArchiveUse::Looks, status, [&](ReadingsArchive& archive, ArchiveReport& report) {
        const CliOptions& options = session.options();
        const Clock& clock = session.workspace().clock;
        // Today in local time by the session's clock; both ends of the period are derived from it.
        int32_t today = localDateOf(clock, clock.now());
        // The period ends yesterday, as today is not over yet. Without a given start it begins 30
        // days before today: on 31 March it runs from 1 to 30 March. Both days are kept in the
        // report because the JSON shows them.
        report.toDay = datePlusDays(today, -1);
        report.fromDay = options.sinceDay.value_or(datePlusDays(today, -30));
        std::vector<int32_t> serials = options.serialList;
        // With no serials on the command line, those of the meter register are looked at.
        if (serials.empty()) serials = registerSerials(session.workspace().meterRegister);
        ArchiveResult found = findGaps(archive, serials, report.fromDay, report.toDay, report.gaps);
        if (!found) failedQuery(session, found, status);
    });
}

void printGaps(CliSession& session, const ArchiveReport& report) {
    if (!report.opened) return;
    if (session.options().json) {
        nlohmann::ordered_json json;
        json["from"] = dateText(report.fromDay, '-');
        json["to"] = dateText(report.toDay, '-');
        json["meters"] = nlohmann::ordered_json::array();
        for (const MeterGaps& meter : report.gaps) {
            // A meter without gap days still appears here with an empty list, whereas in the text
            // table it gets no row.
            nlohmann::ordered_json days = nlohmann::ordered_json::array();
            for (const DayGap& day : meter.days)
                days.push_back({{"date", dateText(day.day, '-')}, {"neverRead", day.neverRead},
                                {"intervals", day.intervalCount}, {"blank", day.blank}, {"missing", day.missing}});
            json["meters"].push_back({{"serial", meter.serial}, {"days", days}});
        }
        session.out() << jsonText(json, 2) << '\n';
        return;
    }
    session.out() << "serial\tdate\tstate\tintervals\tblank\tmissing\n";
    for (const MeterGaps& meter : report.gaps) {
        for (const DayGap& day : meter.days) {
            session.out() << meter.serial << '\t' << dateText(day.day, '-') << '\t';
            // The dashes keep a day that was never read at the six columns of the heading.
            if (day.neverRead) session.out() << "never read\t-\t-\t-\n";
            else session.out() << "incomplete\t" << day.intervalCount << '\t' << day.blank << '\t' << day.missing << '\n';
        }
    }
}

}  // namespace kvelt
