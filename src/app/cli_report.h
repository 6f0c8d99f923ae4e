#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/load_profile.h"
#include "ui/read_facts.h"

namespace kvelt {

// What the read left; its messages are those the controls showed from firstCommandMessage on.
// pollRan: whether the read reached its poll (MainWindow::lastPollRan).
ReadFacts readFacts(const Workspace& workspace, bool pollRan, const HeadlessControls& controls,
                    std::size_t firstCommandMessage);

// 0 done, the PollResult of a failed poll, 100 when a message stopped the command.
int readExitStatus(const ReadFacts& facts);
// The register and settings files this run could not save, as absolute paths in UTF-8.
std::vector<std::string> unsavedFiles(const Workspace& workspace, bool registerSaved);

// 0 done, 100 when a message stopped the scan before it probed the line.
int scanExitStatus(bool scanned);

void printReadReport(std::ostream& out, const ReadFacts& facts, const HeadlessControls& controls,
                     bool json);
// What "Просмотр" shows of an exchange file: serial number, header time, KTI, KTU, MK and
// the four readings; the JSON adds the load profile (null when there is none to read).
void printViewReport(std::ostream& out, const std::string& file, const HeadlessControls& controls,
                     bool json, const std::optional<LoadProfile>& profile = std::nullopt);

// The load profile of the file "Просмотр" showed, with KTI × KTU when box 1045 is checked
// (as the chart shows it); empty when the buffer holds no readable profile.
std::optional<LoadProfile> viewedProfile(const Workspace& workspace, const HeadlessControls& controls);
// The register as stored, one entry a line (or a JSON array of entries).
void printRegisterReport(std::ostream& out, const Workspace& workspace, bool json);
void printScanReport(std::ostream& out, const HeadlessControls& controls, bool json);

// A message of the program as one line of UTF-8: its line ends become single spaces.
std::string messageLine(std::string_view cp1251Text);

// The name of a PollResult code ("Success", "NoAnswer", ...), or "Unknown".
std::string_view pollResultName(PollResult result);

}  // namespace kvelt
