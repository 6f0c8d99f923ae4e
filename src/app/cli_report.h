#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "files/exchange_profile.h"
#include "ui/read_outcome.h"
#include "ui/scan_outcome.h"
#include "ui/view_outcome.h"

namespace kvelt {

// 0 done, the PollResult of a failed poll, 100 when a message stopped the command or the
// log or exchange file was not written.
int readExitStatus(const ReadOutcome& outcome);

// A path made absolute and normal, in the file system's encoding.
std::string absoluteFilePath(std::string_view filePath);
// The absolute path of a file the command wrote; none when it was not written.
std::optional<std::string> writtenFile(const FileOutcome& file);
// Whether the read's exchange file went into the archive; null when it wrote none.
nlohmann::ordered_json archivedFlag(const ArchiveOutcome& archive);
// "kvelt-cli: not archived: <path> (<why>)" when adding to the archive failed.
void reportNotArchived(std::ostream& err, const ArchiveOutcome& archive);
// "kvelt-cli: <cause>" when the read lost its line (a serial server that closed the connection).
void reportLineLoss(std::ostream& err, const ReadOutcome& outcome);
// The register and settings files this run could not save, as absolute paths in UTF-8.
std::vector<std::string> unsavedFiles(const Workspace& workspace, bool registerSaved);

// The read's outcome, with the lines of the protocol list and the messages the controls
// showed; clock gives the local time of the last read.
void printReadReport(std::ostream& out, const ReadOutcome& outcome, const Clock& clock,
                     const HeadlessControls& controls, bool json);
// An exchange file's serial number, header time, KTI, KTU, MK and four readings as "Просмотр"
// shows them (none: the view showed nothing), in the window's number formats; the JSON adds
// the load profile (null when there is none to read) and the messages shown.
void printViewReport(std::ostream& out, const std::string& file, const ViewedExchange* shown,
                     const HeadlessControls& controls, bool json,
                     const std::optional<LoadProfile>& profile = std::nullopt);

// The load profile of the file the view showed, with KTI × KTU when it showed the readings
// with them (as the chart shows it); empty when it showed none or holds no readable profile.
std::optional<LoadProfile> viewedProfile(const Workspace& workspace, const ViewOutcome& view);
// The register as stored, one entry a line (or a JSON array of entries).
void printRegisterReport(std::ostream& out, const Workspace& workspace, bool json);
// The meters a scan found and the current meter it chose, with the protocol list's lines
// and the messages shown.
void printScanReport(std::ostream& out, const ScanOutcome& outcome, const HeadlessControls& controls,
                     bool json);

// A message of the program as one line of UTF-8: its line ends become single spaces.
std::string messageLine(std::string_view cp1251Text);

// The name of a PollResult code ("Success", "NoAnswer", ...), or "Unknown".
std::string_view pollResultName(PollResult result);
// The name of what took a read's line away ("ServerClosed"); null when nothing did.
nlohmann::ordered_json lineLossName(LineLossCause cause);

}  // namespace kvelt
