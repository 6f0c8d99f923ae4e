/*
 * Drives the whole program, window and poll included, through many reads of one simulated meter,
 * each with a randomly picked line fault and sometimes a full disk. Soak::run prepares a fresh
 * folder and opens the window once; pollOnce then builds a new MeterLine per poll, clicks the read
 * button and compares the result, the link and the files with what the scenario's table row
 * expects. The workspace, the register and the exchange files live on from poll to poll, so damage
 * done by one can show in a later one. Findings gather in a SoakReport, and one seeded generator
 * makes the random choices.
 */
#include "soak/soak_campaign.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

#include "common/clock.h"
#include "support/disk_full_file_ops.h"
#include "common/file_ops.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "link/serial_port.h"
#include "poll/workspace.h"
#include "sim/meter_line.h"
#include "ui/headless_controls.h"
#include "ui/window_controller.h"

namespace kvelt::soak {

namespace fs = std::filesystem;

namespace {

// The one meter of the campaign: the register entry, the window's fields and the simulated meter
// must all carry these two values, or the read would not match them.
constexpr char Modem[] = "07";
constexpr int32_t Serial = 4711;

// What the day blocks of a fault-free profile make of the file.
enum class FileExpect : uint8_t {
    Full,          // every day with 48 records, the dated totals and the readings
    NoDayEnergy,   // every day, no dated totals
    NoProfile,     // no day block: dated totals and readings only (105 bytes)
    Some,          // a whole file, whatever its days
    None,          // no file: the poll failed
};

// One row of the fault table. Rows are filled by position, so a new field belongs at the end or
// every row must change. A count of -1 keeps the fault up for the whole poll, and skip lets that
// many matching requests pass first.
struct Scenario {
    const char* kind;                    // the fault's name in the summary
    std::optional<RequestKind> request;  // none with kind "none": no fault
    FaultKind fault = FaultKind::Silence;
    int32_t count = -1;
    int32_t skip = 0;
    int32_t bytes = 12;
    PollResult expected = PollResult::Success;
    FileExpect file = FileExpect::Full;
    bool costly = false;                 // waits out long time-outs (seconds)
    bool clockBlank = false;
};

// The faults and what the read command must make of them.
const std::vector<Scenario>& scenarios() {
    using R = RequestKind;
    using F = FaultKind;
    // The table is static because PollSetting keeps a pointer to a row beyond the call that picked
    // it.
    static const std::vector<Scenario> table = {
        {"none", std::nullopt, F::Silence, 0, 0, 0, PollResult::Success, FileExpect::Full},
        // Sign-on: six attempts.
        {"silence", R::SignOn, F::Silence, 2, 0, 0, PollResult::Success, FileExpect::Full},
        {"silence", R::SignOn, F::Silence, -1, 0, 0, PollResult::NoAnswer, FileExpect::None},
        {"garbage", R::SignOn, F::Garbage, -1, 0, 0, PollResult::NoAnswer, FileExpect::None},
        {"nak", R::SignOn, F::Nak, 3, 0, 0, PollResult::Success, FileExpect::Full},
        // Energy totals: given up without failing the poll.
        {"bad_checksum", R::Totals, F::BadChecksum, -1, 0, 0, PollResult::Success, FileExpect::Full},
        {"split", R::Totals, F::Split, 1, 0, 20, PollResult::Success, FileExpect::Full},
        {"silence", R::Totals, F::Silence, -1, 0, 0, PollResult::Success, FileExpect::Full, true},
        // Identity: seven requests, then the status is the result.
        {"nak", R::Identity, F::Nak, -1, 0, 0, PollResult::NotAccepted, FileExpect::None},
        {"bad_checksum", R::Identity, F::BadChecksum, -1, 0, 0, PollResult::ChecksumError, FileExpect::None},
        {"cut", R::Identity, F::Cut, -1, 0, 12, PollResult::ChecksumError, FileExpect::None},
        {"garbage", R::Identity, F::Garbage, -1, 0, 0, PollResult::ChecksumError, FileExpect::None},
        {"split", R::Identity, F::Split, -1, 0, 10, PollResult::ChecksumError, FileExpect::None},
        {"cut", R::Identity, F::Cut, 2, 0, 30, PollResult::Success, FileExpect::Full},
        {"silence", R::Identity, F::Silence, -1, 0, 0, PollResult::NoAnswer, FileExpect::None, true},
        // The clock check's "0:1" (the identity's is answered): five requests.
        {"nak", R::Identity, F::Nak, -1, 1, 0, PollResult::NotAccepted, FileExpect::None},
        {"bad_checksum", R::Identity, F::BadChecksum, 2, 1, 0, PollResult::Success, FileExpect::Full},
        // Profile days.
        {"nak", R::ProfileDay, F::Nak, -1, 0, 0, PollResult::NotAccepted, FileExpect::None},
        {"bad_checksum", R::ProfileDay, F::BadChecksum, -1, 0, 0, PollResult::ChecksumError, FileExpect::None},
        {"bad_checksum", R::ProfileDay, F::BadChecksum, 1, 0, 0, PollResult::Success, FileExpect::Full},
        {"cut", R::ProfileDay, F::Cut, 1, 0, 200, PollResult::Success, FileExpect::Full},
        {"cut", R::ProfileDay, F::Cut, -1, 0, 200, PollResult::ChecksumError, FileExpect::None},
        {"nak_after", R::ProfileDay, F::NakAfterBytes, -1, 0, 12, PollResult::Success, FileExpect::NoProfile},
        {"split", R::ProfileDay, F::Split, 1, 0, 12, PollResult::Success, FileExpect::Full},
        {"garbage", R::ProfileDay, F::Garbage, 1, 1, 40, PollResult::Success, FileExpect::Full},
        {"silence", R::ProfileDay, F::Silence, 1, 1, 0, PollResult::Success, FileExpect::Full, true},
        // Dated totals: given up, the file goes without them.
        {"garbage", R::DayTotals, F::Garbage, -1, 0, 0, PollResult::Success, FileExpect::NoDayEnergy},
        {"nak", R::DayTotals, F::Nak, -1, 0, 0, PollResult::Success, FileExpect::NoDayEnergy},
        {"silence", R::DayTotals, F::Silence, -1, 0, 0, PollResult::Success, FileExpect::NoDayEnergy, true},
        // The close request: never answered, the poll ends anyway.
        {"nak", R::Break, F::Nak, -1, 0, 0, PollResult::Success, FileExpect::Full},
        {"cut", R::Break, F::Cut, -1, 0, 1, PollResult::Success, FileExpect::Full},
        // Any request once, after the sign-on and the totals.
        {"nak", std::nullopt, F::Nak, 1, 2, 0, PollResult::Success, FileExpect::Full},
        // A meter whose clock was lost.
        {"clock_blank", std::nullopt, F::Silence, 0, 0, 0, PollResult::ClockLost, FileExpect::None, false, true},
    };
    return table;
}

// A file that cannot be opened gives an empty vector, so callers see a missing file as one of zero
// bytes.
std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Both half-bytes must be decimal digits before the number is compared. For example 0x59 becomes 5
// * 10 + 9 = 59 and passes as a minute, while 0x5A is refused for its low digit and 0x60 for its
// range.
bool bcdByte(uint8_t value, int low, int high) {
    if ((value >> 4) > 9 || (value & 0x0F) > 9) return false;
    int number = (value >> 4) * 10 + (value & 0x0F);
    return number >= low && number <= high;
}

// Reads seven bytes, which the caller must have made sure of: century, year, month, day, hour,
// minute, second. The century is fixed at 0x20, so the years 2000 to 2099 pass. The day is checked
// against 31 whatever the month.
bool timeStampValid(const uint8_t* stamp) {
    return stamp[0] == 0x20 && bcdByte(stamp[1], 0, 99) && bcdByte(stamp[2], 1, 12) &&
           bcdByte(stamp[3], 1, 31) && bcdByte(stamp[4], 0, 23) && bcdByte(stamp[5], 0, 59) &&
           bcdByte(stamp[6], 0, 59);
}

// The exchange files under a data folder, each with its size and change time.
std::map<std::string, std::string> exchangeFileStates(const std::string& dataFolder) {
    std::map<std::string, std::string> states;
    for (const auto& day : fs::directory_iterator(dataFolder)) {
        if (!day.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(day.path())) {
            if (!file.path().filename().string().starts_with("N")) continue;
            // Size and change time together tell a rewritten file from an untouched one, even when
            // both have the same length. The full path is the key, so two of these maps are equal
            // only if no file was added, removed or rewritten.
            states[file.path().string()] =
                std::to_string(file.file_size()) + "@" +
                std::to_string(file.last_write_time().time_since_epoch().count());
        }
    }
    return states;
}

// The length rule: 27 bytes of header, for each day a 7-byte header and 48 records of 16 bytes, 39
// bytes of dated totals if present, and 39 bytes of readings. Two days with dated totals make 27 +
// 2 * 775 + 39 + 39 = 1655 bytes, without them 1616; no days with them make the 105 of NoProfile.
std::size_t fullFileLength(int days, bool dayEnergy) {
    return 27 + static_cast<std::size_t>(days) * (7 + 48 * 16) + (dayEnergy ? 39 : 0) + 39;
}

// Where the poll of one scenario runs and what it leaves.
struct PollSetting {
    const Scenario* scenario = nullptr;
    enum Disk { Roomy, SeamFull, TmpfsFull } disk = Roomy;
    // Has a meaning only when disk is not Roomy.
    std::size_t freeBytes = 0;
};

// Holds everything that outlives a single poll. Members are built in the order they are declared:
// the file layers and the clock come before the workspace that uses them, and the workspace and
// controls before the window. Keep that order when adding members.
class Soak {
public:
    // SIZE_MAX leaves the disk without a practical limit; pollOnce lowers it only around the read
    // command.
    explicit Soak(const SoakOptions& options)
        : options_(options), random_(options.seed), diskFull_(posixFiles_, SIZE_MAX),
          workspace_(std::make_unique<Workspace>(clock_, diskFull_)), window_(*workspace_, controls_) {}

    SoakReport run();

private:
    void openWindow();
    void chooseFolder(const std::string& folder);
    PollSetting pick();
    void pollOnce(int number, const PollSetting& setting);
    void checkFiles(const PollSetting& setting, const std::string& dataFolder,
                    std::vector<std::string>& problems);
    void checkSettingsAndRegister(bool diskFull, std::vector<std::string>& problems);
    void fillSmallFileSystem(std::size_t freeBytes);

    SoakOptions options_;
    std::mt19937_64 random_;
    Clock clock_;
    PosixFileOps posixFiles_;
    DiskFullFileOps diskFull_;
    std::unique_ptr<Workspace> workspace_;
    HeadlessControls controls_;
    WindowController window_;
    std::unique_ptr<SerialPort> port_ = makePosixSerialPort();
    SoakReport report_;
    std::string dataFolder_;
    std::vector<uint8_t> registerBefore_;
    std::map<std::string, std::string> exchangeFilesBefore_;
    int32_t lastReadBefore_ = 0;
};

// The answer must be in place before the click that asks for it. It is taken back afterwards so
// that a later click does not get this folder again.
void Soak::chooseFolder(const std::string& folder) {
    controls_.setFolderAnswer(folder);
    controls_.click(FolderButton);
    controls_.setFolderAnswer(std::nullopt);
}

void Soak::openWindow() {
    // The link only borrows the port, which port_ owns. It is set before the window opens, so the
    // window never works with a link that has no port from here.
    workspace_->link.port = port_.get();
    window_.open();
    controls_.chooseItem(PortCombo, 0);     // COM1
    controls_.chooseItem(SpeedCombo, 2);    // 115200: the line is not paced anyway
    chooseFolder(dataFolder_);
    addEntry(workspace_->meterRegister, Serial, Modem);
    for (auto [field, text] : {std::pair{SerialEdit, std::to_string(Serial)},
                               std::pair{ModemEdit, std::string(Modem)},
                               std::pair{DepthEdit, std::to_string(options_.depth)}}) {
        controls_.type(field, text);
        controls_.leave(field);
    }
    // The first register file, so that every later one can be compared with it.
    saveRegister(workspace_->meterRegister, workspace_->folders, posixFiles_, controls_);
}

// Chooses the row and the disk state for one poll. Every draw comes from random_, which
// checkSettingsAndRegister uses too, so adding or removing a draw changes all later choices for a
// given seed.
PollSetting Soak::pick() {
    const auto& table = scenarios();
    PollSetting setting;
    for (;;) {
        // Rows are drawn evenly and a costly one is usually thrown back. The loop ends because the
        // table has rows that are not costly, and these are accepted at once.
        const Scenario& candidate = table[random_() % table.size()];
        // The costly ones wait out seconds of time-outs: a quarter of their share.
        if (candidate.costly && (options_.cheapOnly || random_() % 4 != 0)) continue;
        setting.scenario = &candidate;
        break;
    }
    // The draw lies between 0 and 99, so 0 percent never fills the disk and 100 percent does so
    // every time.
    if (static_cast<int>(random_() % 100) < options_.diskFullPercent) {
        bool tmpfs = !options_.smallFileSystem.empty() && random_() % 2 == 0;
        setting.disk = tmpfs ? PollSetting::TmpfsFull : PollSetting::SeamFull;
        // From nothing to enough for the log and most of an exchange file of the depth.
        setting.freeBytes = tmpfs ? 4096 * (random_() % 3) : random_() % fullFileLength(options_.depth + 2, true);
    }
    return setting;
}

// Deletes everything under the small file system's folder, so that folder must belong to the
// campaign alone. Earlier exchange files go too, which is why pollOnce notes the existing files
// only after this call.
void Soak::fillSmallFileSystem(std::size_t freeBytes) {
    fs::path root = options_.smallFileSystem;
    for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
    // Fill the file system, then give back the room asked for.
    std::string filler = (root / "filler").string();
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::vector<char> page(4096, 'x');
    // A short write still counts as progress; the loop stops when not one more byte fits.
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    off_t size = ::lseek(fd, 0, SEEK_END);
    // Cutting the filler's end gives the room back. When more is asked for than the filler holds,
    // it is cut to nothing instead of to a negative length.
    if (ftruncate(fd, size > static_cast<off_t>(freeBytes) ? size - static_cast<off_t>(freeBytes) : 0) != 0) {
    }
    ::close(fd);
}

SoakReport Soak::run() {
    // Made absolute before the working folder changes below; a relative path would afterwards lead
    // somewhere else.
    options_.folder = fs::absolute(options_.folder).string();
    // Whatever an earlier campaign left in this folder is deleted, so the checks see only files of
    // this run.
    fs::remove_all(options_.folder);
    fs::create_directories(options_.folder);
    dataFolder_ = (fs::path(options_.folder) / "data").string();
    fs::create_directories(dataFolder_);
    fs::path previous = fs::current_path();
    // The checks look for kvebaza.kvb and kvelt.ini in this folder, so it must be the working
    // folder before the window opens. The previous one is restored at the end.
    fs::current_path(options_.folder);
    controls_.setMessageHandler([](std::string_view) {});

    openWindow();
    for (int i = 1; i <= options_.polls; ++i) pollOnce(i, pick());
    window_.close(CloseResult::Cancel);

    // The register as the window left it at its close.
    std::vector<uint8_t> stored = fileBytes(fs::path(options_.folder) / "kvebaza.kvb");
    // The size is checked first because the copy and the decoding below take a whole record.
    if (stored.size() != MeterDescription::FileSize) {
        report_.failures.push_back("at the close: kvebaza.kvb holds " + std::to_string(stored.size()) + " bytes");
    } else {
        uint8_t image[MeterDescription::FileSize];
        std::memcpy(image, stored.data(), sizeof image);
        MeterDescription entry = decodeMeterDescription(image);
        if (entry.serialNumber != Serial || std::string(entry.modemNumber) != Modem)
            report_.failures.push_back("at the close: the register entry changed");
    }
    fs::current_path(previous);
    return report_;
}

// Runs one scenario from start to finish: set up the meter and its fault, limit the disk, note the
// files as they are, click, then check outcome, link and files. The order matters, since the notes
// must be taken after the disk is prepared and before the click.
void Soak::pollOnce(int number, const PollSetting& setting) {
    const Scenario& scenario = *setting.scenario;
    Workspace& ws = *workspace_;
    // Counted before the line starts, so a poll whose line fails to start still enters the totals
    // and shows up as missing from the other counts.
    ++report_.polls;
    ++report_.faultsByKind[scenario.kind];
    std::vector<std::string> problems;

    LineConfig config;
    config.baud = 115200;
    MeterConfig meter;
    meter.modemNumber = Modem;
    meter.serialNumber = Serial;
    meter.clockBlank = scenario.clockBlank;
    meter.totals = {FieldValue{false, 0x1A2B3C}, FieldValue{false, 0x100}, FieldValue{false, 0x4C4B40},
                    FieldValue{false, 0x10}};
    meter.dayTotals = meter.totals;
    // These two kinds get no fault rule: the fault-free row needs none, and the lost clock is a
    // property of the meter itself.
    if (std::string(scenario.kind) != "none" && !scenario.clockBlank) {
        FaultRule rule;
        rule.request = scenario.request;
        rule.kind = scenario.fault;
        rule.count = scenario.count;
        rule.skip = scenario.skip;
        rule.bytes = scenario.bytes;
        // A positive length replaces the rule's own garbage with a fixed pattern, starting 11, 48,
        // 85, so the same row sends the same bytes each time. With a length of 0 the rule keeps
        // its default.
        if (scenario.fault == FaultKind::Garbage && scenario.bytes > 0) {
            rule.garbage.clear();
            for (int32_t i = 0; i < scenario.bytes; ++i)
                rule.garbage += static_cast<char>((i * 37 + 11) % 251);
        }
        meter.faults.push_back(rule);
    }
    config.meters.push_back(meter);
    MeterLine line(config);
    std::string error;
    if (!line.start(&error)) {
        report_.failures.push_back("poll " + std::to_string(number) + ": line did not start: " + error);
        return;
    }
    ::setenv("KVELT_COM1", line.slavePath().c_str(), 1);

    std::string dataFolder = dataFolder_;
    if (setting.disk == PollSetting::TmpfsFull) {
        fillSmallFileSystem(setting.freeBytes);
        dataFolder = options_.smallFileSystem;
        chooseFolder(dataFolder);
        ++report_.diskFullTmpfs;
    }
    if (setting.disk == PollSetting::SeamFull) {
        // Set after the line and the folder are ready, so that the shortage meets only the read
        // command.
        diskFull_.setFreeBytes(setting.freeBytes);
        ++report_.diskFullSeam;
    }

    exchangeFilesBefore_ = exchangeFileStates(dataFolder);
    registerBefore_ = fileBytes(fs::path(options_.folder) / "kvebaza.kvb");
    const MeterDescription* entry = findBySerial(ws.meterRegister, Serial);
    // A missing entry is taken as 0 here; the check after the poll reports it.
    lastReadBefore_ = entry ? entry->lastReadTime : 0;
    // Earlier messages would hide a command that stops without a word, which is checked below.
    controls_.forgetMessages();
    controls_.click(ReadButton);
    // Lifted right after the command, before the checks save files of their own.
    diskFull_.setFreeBytes(SIZE_MAX);

    // The link: closed, and the device can be opened again (its lock released).
    bool closed = !ws.link.open;
    // The probe has to open the device while the simulated line still runs, because the line's end
    // is released by the stop below.
    std::unique_ptr<SerialPort> probe = makePosixSerialPort();
    if (!probe->open(line.slavePath())) closed = false;
    probe->close();
    line.stop();

    // The outcome. A full disk may stop the command before its poll (the protocol log
    // could not be started); otherwise the poll's result is the fault's.
    bool polled = window_.lastPollRan();
    bool stoppedByDisk = setting.disk != PollSetting::Roomy && !polled;
    // A full disk excuses only a command that never polled. Once the poll has run, its result must
    // be the row's, full disk or not.
    if ((polled && ws.poll.result == scenario.expected) || stoppedByDisk)
        ++report_.outcomesAsExpected;
    else
        problems.push_back("result " + (polled ? std::to_string(static_cast<int>(ws.poll.result)) : "none") +
                           ", expected " + std::to_string(static_cast<int>(scenario.expected)));
    if (stoppedByDisk && controls_.messages().empty())
        problems.push_back("the command stopped without telling the operator");

    if (closed)
        ++report_.linkClosed;
    else
        problems.push_back("the link was left open");

    // Remembers how many problems there were, so that a wrong result or an open link does not also
    // count against the files.
    std::size_t before = problems.size();
    checkFiles(setting, dataFolder, problems);
    // The register entry in memory: a successful read stores its last read time only.
    entry = findBySerial(ws.meterRegister, Serial);
    // The entry must still have the modem number it was given and factors of 1. The last read time
    // is compared only when no poll succeeded, since a successful read may change it.
    if (entry == nullptr || std::string(entry->modemNumber) != Modem || entry->kti != 1.0f ||
        entry->ktu != 1.0f || entry->mk != 1)
        problems.push_back("the register entry changed");
    else if ((!polled || ws.poll.result != PollResult::Success) && entry->lastReadTime != lastReadBefore_)
        problems.push_back("a failed poll changed the last read time");
    checkSettingsAndRegister(setting.disk != PollSetting::Roomy, problems);
    if (problems.size() == before) ++report_.filesIntact;

    // Comes after the checks, which still needed the small file system, and gives the next poll
    // its usual folder.
    if (setting.disk == PollSetting::TmpfsFull) chooseFolder(dataFolder_);
    // All problems of a poll go into one failure line, with the row's values so that the row can
    // be found in the table. A request of -1 means the row names none.
    if (!problems.empty()) {
        std::ostringstream line;
        line << "poll " << number << " (" << scenario.kind << " on request "
             << (scenario.request ? static_cast<int>(*scenario.request) : -1) << ", count "
             << scenario.count << ", skip " << scenario.skip << ", disk "
             << (setting.disk == PollSetting::Roomy ? "roomy" : std::to_string(setting.freeBytes) + " bytes free")
             << "):";
        for (const std::string& problem : problems) line << ' ' << problem << ';';
        report_.failures.push_back(line.str());
    }
    // Reports on every 25th poll and on each one with a problem; without a progress stream nothing
    // is written.
    if (options_.progress && (number % 25 == 0 || !problems.empty()))
        *options_.progress << "soak: " << number << " polls, " << report_.failures.size() << " failed\n"
                           << std::flush;
}

// Looks at every exchange file in the data folder, not just the new one, so a poll that damages an
// older file is caught. The file this poll wrote is also held against the length its row expects.
void Soak::checkFiles(const PollSetting& setting, const std::string& dataFolder,
                      std::vector<std::string>& problems) {
    const Scenario& scenario = *setting.scenario;
    Workspace& ws = *workspace_;
    std::string thisPollFile;
    if (ws.poll.result == PollResult::Success && ws.profile.exchangeFileName[0] != '\0')
        thisPollFile = ws.profile.exchangeFileName;

    bool found = false;
    for (const auto& day : fs::directory_iterator(dataFolder)) {
        if (!day.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(day.path())) {
            std::string name = file.path().filename().string();
            if (name.starts_with("~")) {
                problems.push_back("temporary file left: " + name);
                continue;
            }
            if (!name.starts_with("N")) continue;
            std::vector<uint8_t> bytes = fileBytes(file.path());
            ++report_.exchangeFilesChecked;
            std::string reason;
            if (!exchangeFileWhole(bytes, reason)) problems.push_back(name + " is not whole: " + reason);
            fs::path ours = thisPollFile;
            // Only the day folder and the file name are compared, so the two paths may differ in
            // how they begin.
            if (thisPollFile.empty() || ours.filename() != file.path().filename() ||
                ours.parent_path().filename() != day.path().filename())
                continue;
            // A store that failed on a full disk leaves an earlier poll's file of that name.
            auto before = exchangeFilesBefore_.find(file.path().string());
            if (setting.disk != PollSetting::Roomy && before != exchangeFilesBefore_.end() &&
                exchangeFileStates(dataFolder).at(file.path().string()) == before->second)
                continue;
            found = true;
            // Stays 0 for rows that fix no length, and the length check is then left out.
            std::size_t expected = 0;
            // The file holds one day more than the depth: at depth 1 two days, so 1655 bytes for
            // Full and 1616 for NoDayEnergy.
            int days = options_.depth + 1;
            switch (scenario.file) {
                case FileExpect::Full: expected = fullFileLength(days, true); break;
                case FileExpect::NoDayEnergy: expected = fullFileLength(days, false); break;
                case FileExpect::NoProfile: expected = 105; break;
                default: break;
            }
            if (expected != 0 && bytes.size() != expected)
                problems.push_back(name + " holds " + std::to_string(bytes.size()) + " bytes, expected " +
                                   std::to_string(expected));
        }
    }
    bool shouldExist = ws.poll.result == PollResult::Success && scenario.file != FileExpect::None;
    // On a full disk a successful poll may end without a file, so a missing one counts only when
    // there was room.
    if (shouldExist && setting.disk == PollSetting::Roomy && !found)
        problems.push_back("no exchange file written");
    // Comparing the two maps also finds files that were added or removed, not just changed ones.
    if (ws.poll.result != PollResult::Success && exchangeFileStates(dataFolder) != exchangeFilesBefore_)
        problems.push_back("exchange files changed by a failed poll");
}

void Soak::checkSettingsAndRegister(bool diskFull, std::vector<std::string>& problems) {
    Workspace& ws = *workspace_;
    // kvelt.ini: the same parameters every poll, so old or new it must be these bytes.
    uint8_t expected[SettingsRecord::FileSize];
    encodeSettings(ws.settings, expected);
    std::vector<uint8_t> settings = fileBytes(fs::path(options_.folder) / "kvelt.ini");
    // A missing file reads as empty and fails on its size, so the comparison never reads past the
    // end.
    if (settings.size() != SettingsRecord::FileSize ||
        std::memcmp(settings.data(), expected, SettingsRecord::FileSize) != 0) {
        // The work folder is the one field that moves (a small file system's polls).
        bool onlyFolder = settings.size() == SettingsRecord::FileSize &&
                          std::memcmp(settings.data(), expected, 32) == 0;
        if (!onlyFolder) problems.push_back("kvelt.ini is not intact (" + std::to_string(settings.size()) + " bytes)");
    }

    // kvebaza.kvb: a save on a full disk keeps the previous file, a save that fits replaces it.
    if (!diskFull) return;
    // The limit in force is noted and put back after the trial save.
    std::size_t room = diskFull_.freeBytes();
    // The room runs from 0 up to the full record size; the added 1 lets a save that just fits
    // occur as well.
    diskFull_.setFreeBytes(random_() % (MeterDescription::FileSize + 1));
    bool saved = saveRegister(ws.meterRegister, ws.folders, diskFull_, controls_);
    diskFull_.setFreeBytes(room);
    std::vector<uint8_t> after = fileBytes(fs::path(options_.folder) / "kvebaza.kvb");
    uint8_t image[MeterDescription::FileSize];
    // The register has a single entry, so its first one is the whole expected file.
    encodeMeterDescription(ws.meterRegister.entries[0], image);
    std::vector<uint8_t> current(image, image + sizeof image);
    if (saved ? after != current : after != registerBefore_)
        problems.push_back(saved ? "kvebaza.kvb saved but not as the register"
                                 : "kvebaza.kvb changed by a save that failed");
    // Back to the register as it is, for the next comparison.
    saveRegister(ws.meterRegister, ws.folders, posixFiles_, controls_);
}

}  // namespace

// Checks an exchange file from its bytes alone: first the header, then the length against the
// parts its flags announce, then the time stamps and readings. Each later step relies on the
// lengths proved before it, so the order must stay. On failure reason is set and the comma
// expression returns false; on success reason is left as it was.
bool exchangeFileWhole(const std::vector<uint8_t>& bytes, std::string& reason) {
    if (bytes.size() < 66) return reason = "shorter than a header and the readings", false;
    if (!timeStampValid(bytes.data())) return reason = "header time", false;
    uint8_t flags = bytes[11];
    uint8_t dayCount = bytes[25];
    // Only the lowest three bits may be set. Bit 0x01 goes with day blocks and 0x02 with dated
    // totals, while 0x04 is required.
    if ((flags & ~0x07) != 0 || (flags & 0x04) == 0) return reason = "content flags", false;
    if (bytes[26] != 0) return reason = "reserved byte", false;
    if (!(flags & 0x01) && dayCount != 0) return reason = "day blocks without HasProfile", false;
    if ((flags & 0x01) && dayCount == 0) return reason = "HasProfile without day blocks", false;
    // What remains for records after all fixed parts, signed so that a file that is too short
    // shows as negative. For 1655 bytes with two days and dated totals it is 1655 - 27 - 39 - 39 -
    // 14 = 1536, or 96 records.
    int64_t records = static_cast<int64_t>(bytes.size()) - 27 - 39 - ((flags & 0x02) ? 39 : 0) - 7 * dayCount;
    if (records < 0 || records % 16 != 0) return reason = "length against the length rule", false;
    if (records / 16 < dayCount) return reason = "fewer records than day blocks", false;
    if (dayCount > 0) {
        // The first day block must start at midnight. Its seven bytes are there, because the
        // length check has already accounted for them.
        const uint8_t* first = bytes.data() + 27;
        if (!timeStampValid(first) || first[4] != 0 || first[5] != 0 || first[6] != 0)
            return reason = "first day header", false;
    }
    // The readings are the last 39 bytes and the dated totals, if any, the 39 before them, so both
    // are found from the end whatever the number of records.
    std::size_t readings = bytes.size() - 39;
    if ((flags & 0x02) && !timeStampValid(bytes.data() + readings - 39)) return reason = "dated totals time", false;
    if (!timeStampValid(bytes.data() + readings)) return reason = "readings time", false;
    for (int channel = 0; channel < 4; ++channel) {
        double value;
        // Four doubles follow the 7-byte stamp, which makes 7 + 32 = 39 bytes. They are copied out
        // because they need not be aligned.
        std::memcpy(&value, bytes.data() + readings + 7 + 8 * channel, sizeof value);
        if (!std::isfinite(value)) return reason = "a reading is not a number", false;
    }
    return true;
}

// Three of the counts are shown against the polls run, so any shortfall is visible at once. The
// number of file checks may be far higher, as older files are checked again after each poll.
std::string SoakReport::summaryLine() const {
    std::ostringstream out;
    out << "SUMMARY soak: polls run " << polls << "; faults by kind:";
    for (const auto& [kind, count] : faultsByKind) out << ' ' << kind << ' ' << count;
    out << "; disk full " << diskFullSeam + diskFullTmpfs << " (file seam " << diskFullSeam << ", tmpfs "
        << diskFullTmpfs << "); outcomes as expected " << outcomesAsExpected << '/' << polls
        << "; files intact " << filesIntact << '/' << polls << " (" << exchangeFilesChecked
        << " exchange-file checks); link closed " << linkClosed << '/' << polls;
    return out.str();
}

// The time zone is set before Soak is built, so local times follow UTC without daylight saving. It
// applies to the whole process and stays set after the return.
SoakReport runSoak(const SoakOptions& options) {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    Soak soak(options);
    return soak.run();
}

}  // namespace kvelt::soak
