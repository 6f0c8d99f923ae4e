/*
 * Turns a finished batch into a JSON run and keeps the day's runs in one file. collectionRun
 * builds the record, and addCollectionRun reads the held file, appends the record and replaces the
 * file whole. loadCollection goes through the same reading and parsing helpers, so both agree on
 * what counts as a collection.
 */
#include "app/collection_file.h"

#include <string>

#include "app/cli_report.h"
#include "app/json_output.h"
#include "files/file_replacement.h"
#include "files/protocol_log.h"
#include "files/shared_file_lock.h"
#include "files/exchange_profile.h"

namespace kvelt {

namespace {

// How long a save or a load waits for another program that holds the file.
constexpr int32_t HeldFileWaitMs = 2000;

// An absent value stays in the entry as an explicit null, so each entry has the same keys.
template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// printCollection looks these keys up by name, so a key renamed here must be renamed there as
// well.
nlohmann::ordered_json meterEntry(const MeterOutcome& meter) {
    nlohmann::ordered_json entry;
    entry["serial"] = meter.serial;
    entry["modem"] = meter.modem;
    entry["attempts"] = meter.attempt;
    entry["succeeded"] = meter.succeeded();
    entry["result"] = meterResultName(meter);
    entry["daysRead"] = orNull(meter.outcome.daysRead);
    entry["daysLeft"] = orNull(meter.outcome.daysLeft);
    entry["clockDeviation"] = orNull(meter.clockDeviation());
    entry["blankIntervals"] = orNull(meter.blankIntervals);
    entry["exchangeFile"] = orNull(writtenFile(meter.outcome.exchangeFile));
    return entry;
}

// The whole file as text; false when it could not be read.
bool readWholeText(FileOps& files, FileOps::Handle file, std::string& text) {
    text.clear();
    // No file counts as an empty text, which lets a save start a new collection; loadCollection
    // turns this case away before it gets here.
    if (file == FileOps::NoFile) return true;
    int64_t size = files.fileSize(file);
    if (size < 0 || !files.seekTo(file, 0)) return false;
    text.resize(static_cast<std::size_t>(size));
    return files.readFile(file, text.data(), text.size()) == text.size();
}

// The runs the text holds; none when it is no collection.
std::optional<nlohmann::ordered_json> runsOf(const std::string& text) {
    // The last argument turns exceptions off: text that does not parse, an empty one included,
    // comes back as a discarded value.
    nlohmann::ordered_json collection = nlohmann::ordered_json::parse(text, nullptr, false);
    if (collection.is_discarded() || !collection.is_object()) return std::nullopt;
    auto runs = collection.find("runs");
    if (runs == collection.end() || !runs->is_array()) return std::nullopt;
    return *runs;
}

}  // namespace

PathText collectionFilePath(const Folders& folders, const SettingsRecord& settings, const BrokenTime& localDate) {
    // Works on a copy, so the caller's day folder stays as it was.
    Folders day = folders;
    formDayFolder(day, settings, localDate);
    return pathInFolder(day.dayFolder, CollectionFileName);
}

nlohmann::ordered_json collectionRun(const BatchOutcome& batch, const Clock& clock) {
    nlohmann::ordered_json run;
    run["start"] = isoLocalTime(clock, batch.startTime);
    run["end"] = isoLocalTime(clock, batch.endTime);
    run["read"] = batch.totals.read;
    run["failed"] = batch.totals.failed;
    run["stopped"] = batch.totals.stopped;
    nlohmann::ordered_json meters = nlohmann::ordered_json::array();
    for (const MeterOutcome& meter : batch.meters) meters.push_back(meterEntry(meter));
    run["meters"] = std::move(meters);
    return run;
}

FileOutcome addCollectionRun(const nlohmann::ordered_json& run, const PathText& path, FileOps& files) {
    // Each early return below reports NotOpened, also when the file was opened but could not be
    // read.
    FileOutcome outcome{FileResult{FileResult::NotOpened}, std::string(path.view())};
    if (!path.usable()) return outcome;
    // Declared before the replacement, so it is destroyed after it.
    SharedFileLock lock(files, path);
    FileReplacement replacement(files, path);
    if (!lock.openToSave(replacement, HeldFileWaitMs)) return outcome;
    std::string text;
    // A failed read ends the save here; going on with an empty list would replace the earlier runs
    // with this one alone.
    if (!readWholeText(files, replacement.heldFile(), text)) return outcome;

    // Only the runs are carried over; other keys at the top of the file are dropped when it is
    // rewritten.
    nlohmann::ordered_json runs = runsOf(text).value_or(nlohmann::ordered_json::array());
    runs.push_back(run);
    nlohmann::ordered_json collection;
    collection["runs"] = std::move(runs);
    std::string written = jsonText(collection, 2) + "\n";
    replacement.write(written.data(), written.size());
    bool replaced = replacement.finish() == FileReplacement::Replaced;
    outcome.result = FileResult{replaced ? FileResult::Written : FileResult::NotWritten};
    return outcome;
}

std::optional<nlohmann::ordered_json> loadCollection(const PathText& path, FileOps& files) {
    if (!path.usable()) return std::nullopt;
    SharedFileLock lock(files, path);
    FileOps::Handle file = lock.openToLoad(HeldFileWaitMs);
    if (file == FileOps::NoFile) return std::nullopt;
    std::string text;
    bool read = readWholeText(files, file, text);
    // Closed before the result is tested, so a failed read does not leave the handle open.
    files.closeFile(file);
    if (!read) return std::nullopt;
    // An empty "runs" array is returned as such, which differs from none.
    return runsOf(text);
}

}  // namespace kvelt
