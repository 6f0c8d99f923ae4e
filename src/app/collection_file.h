#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/batch_read.h"
#include "common/clock.h"
#include "common/file_ops.h"
#include "common/path_text.h"
#include "files/folders.h"
#include "files/settings.h"
#include "ui/read_outcome.h"

namespace kvelt {

// The day's record of read-all, beside the day's exchange files and Protocol:
// {"runs": [run, ...]}, one run for each read-all of that day, in the order they ran.

inline constexpr std::string_view CollectionFileName = "collection.json";

// The collection file in the day folder of a local date (work folder + "/P" + YYYYMMDD).
PathText collectionFilePath(const Folders& folders, const SettingsRecord& settings, const BrokenTime& localDate);

// One run as the file keeps it: its start and end, the totals, and per meter its result,
// days read and left, clock deviation, blank intervals and exchange file.
nlohmann::ordered_json collectionRun(const BatchOutcome& batch, const Clock& clock);

// Adds a run to the file, keeping the runs it holds: re-read and replaced whole under the
// file's lock, as kvelt.ini and the register are. A file that holds no runs is started anew.
FileOutcome addCollectionRun(const nlohmann::ordered_json& run, const PathText& path, FileOps& files);

// The runs of a collection file; none when it cannot be read or holds no runs.
std::optional<nlohmann::ordered_json> loadCollection(const PathText& path, FileOps& files);

}  // namespace kvelt
