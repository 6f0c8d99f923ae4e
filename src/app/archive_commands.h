#pragma once

#include <string>
#include <vector>

#include "app/cli_session.h"
#include "archive/archive_gaps.h"
#include "archive/archive_import.h"
#include "archive/readings_archive.h"
#include "ui/archive_lookup.h"

namespace kvelt {

// kvelt-cli's archive commands: archive import, history and gaps, on kvelt-archive.sqlite
// of the folder the program works in.

struct ArchiveReport {
    std::string archivePath;
    ArchiveResult opened;
    ImportSummary imported;                // archive import
    std::vector<ArchivedInterval> history; // history
    std::vector<MeterGaps> gaps;           // gaps
    int32_t fromDay = 0;                   // gaps: the days looked at
    int32_t toDay = 0;
};

// Each returns the report and sets status: 0 done, 100 the archive not opened or not read,
// 101 (import) some files refused.
ArchiveReport runArchiveImport(CliSession& session, int& status);
ArchiveReport runHistory(CliSession& session, int& status);
ArchiveReport runGaps(CliSession& session, int& status);

void printArchiveImport(CliSession& session, const ArchiveReport& report);
void printHistory(CliSession& session, const ArchiveReport& report);
void printGaps(CliSession& session, const ArchiveReport& report);

}  // namespace kvelt
