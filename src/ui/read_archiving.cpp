/*
 * Passes the exchange image held in the workspace to the archive, together with the facts of the
 * read it came from, and returns how that went; a failure becomes a protocol line, not an
 * interruption.
 */
#include "ui/read_archiving.h"

#include "archive/exchange_archiving.h"
#include "common/cp1251.h"

namespace kvelt {

ArchiveOutcome archiveWrittenExchange(Workspace& workspace, Controls& controls, const ReadOutcome& read) {
    ArchiveOutcome outcome;
    outcome.path = std::string(workspace.folders.archiveFile.view());
    ReadFacts facts;
    facts.sourceFile = read.exchangeFile.path;
    facts.readTime = workspace.clock.now();
    facts.result = static_cast<int>(read.result);
    facts.clockDeviationSec = read.clockDeviationSec;

    ReadingsArchive archive;
    ArchiveResult opened = archive.open(outcome.path);
    // Added even when not opened, so that the file's blanks are counted all the same.
    ArchiveResult added = archiveExchangeImage(archive, workspace.profile, workspace.clock, facts, outcome.summary);
    // An opening failure takes precedence, as it is the cause; the add's own result counts only
    // with the archive open.
    outcome.result = opened ? added : opened;
    if (outcome.failed()) {
        std::string line(" Не записано в архив "_cp);
        line += outcome.path;
        controls.addLine(ProtocolList, line);
    }
    return outcome;
}

}  // namespace kvelt
