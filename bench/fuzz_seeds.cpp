// kvelt-fuzz-seeds: writes the seed corpora of the fuzz targets from the virtual meter's
// own replies. A few meters (plain, with clock-change days, without dated totals, with a
// lost clock, with faults) are polled in this process at the fuzzers' fixed time; every
// reply becomes a seed of its parser, each poll's reads a seed of the poll fuzzer, and its
// exchange file a seed of the view. The data files get their seeds from the encoders.
//
//   kvelt-fuzz-seeds DIR      (writes DIR/<target>/seed-N)

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "regression/fuzz_support.h"
#include "regression/memory_file_ops.h"
#include "regression/poll_script.h"
#include "bench/virtual_meter_port.h"
#include "files/exchange_file.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "poll/run_poll.h"

namespace {

using namespace kvelt;
namespace fs = std::filesystem;

// One counter serves all targets, so the numbers run on across the folders: if the first seed goes
// to one target and the second to another, they are seed-1 in one folder and seed-2 in the other.
// A new run into the same DIR starts at 1 again and replaces the files whose target and number
// recur, while others stay.
class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}
    void write(const std::string& target, const std::string& bytes) {
        fs::create_directories(root_ / target);
        // Binary mode matters because the seeds hold control bytes and encoded records that must
        // reach the parsers unchanged.
        std::ofstream out(root_ / target / ("seed-" + std::to_string(++count_)), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    int count() const { return count_; }

private:
    fs::path root_;
    int count_ = 0;
};

// The lines of a profile day reply as the poll cuts them: from an STX to the next CR or ETX.
std::vector<std::string> dayLines(const std::string& reply) {
    // Neither the STX nor the byte that ends a line is kept: STX AB CR STX CD ETX gives AB and CD.
    // Bytes between a line's end and the next STX are skipped, and a last line without CR or ETX
    // is dropped.
    std::vector<std::string> lines;
    std::size_t at = reply.find('\x02');
    while (at != std::string::npos) {
        std::size_t end = reply.find_first_of("\r\x03", at + 1);
        if (end == std::string::npos) break;
        lines.push_back(reply.substr(at + 1, end - at - 1));
        at = reply.find('\x02', end);
    }
    return lines;
}

// The base of every meter in main, which changes only the fields its case is about. The day totals
// equal the running totals.
MeterConfig plainMeter() {
    MeterConfig meter;
    meter.modemNumber = "07";
    meter.serialNumber = 4711;
    meter.totals = {FieldValue{false, 0x1A2B3C}, FieldValue{false, 0x100}, FieldValue{false, 0x4C4B40},
                    FieldValue{false, 0x10}};
    meter.dayTotals = meter.totals;
    return meter;
}

// The settings byte both steers the poll here and opens the script seed, so the two agree. Bit 0
// is scan mode, bit 1 clock only, bit 2 the serial number check, and the depth starts at bit 3:
// depth 1 with the check is 8 + 4 = 12.
void pollSeeds(SeedWriter& seeds, const MeterConfig& meter, uint8_t settings) {
    SettableClock clock(fuzz::FuzzNow);
    LineConfig line;
    line.meters.push_back(meter);
    bench::VirtualMeterPort port(line, clock);
    fuzz::MemoryFileOps files;
    // The clock, port and files are declared before the workspace, so they are destroyed after it;
    // link.port is a plain pointer to the local port and must not outlive it.
    auto workspace = std::make_unique<Workspace>(clock, files);
    workspace->link.port = &port;
    workspace->link.open = true;
    fuzz::preparePoll(*workspace, settings);
    fuzz::ScriptWindow window(workspace->poll, (settings & 4) != 0);
    runPoll(*workspace, window, (settings & 1) != 0);

    // The script is the settings byte, then the reads with a separator between them. The flag,
    // rather than a test for empty text, decides on the separator, so an empty read keeps its
    // place: A, nothing, B becomes A, two separators, B.
    std::string script(1, static_cast<char>(settings));
    bool first = true;
    for (const std::string& read : port.readsReturned()) {
        if (!first) script += fuzz::ReadSeparator;
        script += read;
        first = false;
    }
    seeds.write("fuzz_poll_replies", script);

    // These seeds come from whole replies, whereas the script above is built from the single
    // reads. A request without an answer has nothing to parse and is passed over.
    for (const auto& heard : port.replies()) {
        if (heard.reply.empty()) continue;
        switch (heard.kind) {
            case RequestKind::SignOn: seeds.write("fuzz_sign_on", heard.reply); break;
            case RequestKind::Identity:
                seeds.write("fuzz_meter_info", heard.reply);
                seeds.write("fuzz_clock", heard.reply);
                break;
            case RequestKind::Totals: seeds.write("fuzz_energy", heard.reply); break;
            case RequestKind::DayTotals: seeds.write("fuzz_day_energy", heard.reply); break;
            case RequestKind::ClockWrite: seeds.write("fuzz_clock", heard.reply); break;
            case RequestKind::ProfileDay: {
                std::vector<std::string> lines = dayLines(heard.reply);
                // The leading byte is the line's position from 0, which the target turns into an
                // index with % 52 + 1: position 0 becomes index 1, the day header, and position 7
                // becomes index 8. A reply of 49 lines gives 7 seeds, from positions 0 to 42.
                for (std::size_t i = 0; i < lines.size(); i += 7)  // a sample of each day's lines
                    seeds.write("fuzz_profile_record", std::string(1, static_cast<char>(i)) + lines[i]);
                break;
            }
            default: break;
        }
    }

    Poll& poll = workspace->poll;
    // An exchange file is built only after a successful poll outside scan mode whose profile is
    // marked ready; the other polls end here with their reply seeds already written.
    if (poll.result != PollResult::Success || (settings & 1) || !workspace->profile.exchangeReady) return;
    // The folder text is cleared first because append adds to what is there. The path exists only
    // in the memory files, so storing the exchange file leaves the disk alone.
    workspace->folders.dayFolder.clear();
    workspace->folders.dayFolder.append("/mem/P20261215");
    ExchangePollValues values{poll.lastRecordTime, poll.pollClock, poll.meterClock, poll.profileIntervalMin};
    prepareExchangeFile(workspace->profile, workspace->meter, workspace->folders, clock, values);
    fuzz::SilentMessages messages;
    if (!storeExchangeFile(workspace->profile, files, messages)) return;
    // Everything held in the memory files becomes a view seed, so any other file written to them
    // during the poll would land in this corpus too.
    for (const auto& [path, bytes] : files.files)
        seeds.write("fuzz_exchange_view", std::string(bytes.begin(), bytes.end()));
}

// Writes two settings images, the defaults and a record with a folder, port and depth set; 45 is
// the largest depth the settings target accepts after loading.
void fileSeeds(SeedWriter& seeds) {
    SettingsRecord settings;
    uint8_t image[SettingsRecord::FileSize];
    encodeSettings(settings, image);
    seeds.write("fuzz_settings_file", std::string(reinterpret_cast<char*>(image), sizeof image));
    std::snprintf(settings.workFolder, sizeof settings.workFolder, "/home/operator/data");
    settings.depthDays = 45;
    settings.portIndex = 3;
    encodeSettings(settings, image);
    seeds.write("fuzz_settings_file", std::string(reinterpret_cast<char*>(image), sizeof image));

    // The text is kept from one pass to the next, so the four seeds are register files of 1, 2, 3
    // and 4 entries, each starting with the entries of the one before.
    std::string registerFile;
    for (int i = 0; i < 4; ++i) {
        MeterDescription entry;
        entry.serialNumber = 1000 + i;
        std::snprintf(entry.modemNumber, sizeof entry.modemNumber, "%02d", i + 1);
        entry.kti = 1.0f + static_cast<float>(i);
        entry.ktu = 1.0f;
        entry.mk = 1;
        // Each entry was read a day before the previous one, the first at the fixed time itself.
        // The deviations run from -2 to 1, so negative, zero and positive values are all encoded.
        entry.lastReadTime = fuzz::FuzzNow - 86400 * i;
        entry.clockDeviationSec = i - 2;
        uint8_t bytes[MeterDescription::FileSize];
        encodeMeterDescription(entry, bytes);
        registerFile.append(reinterpret_cast<char*>(bytes), sizeof bytes);
        seeds.write("fuzz_register_file", registerFile);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvelt-fuzz-seeds DIR\n");
        return 2;
    }
    // Set before the first poll, because the targets for profile records and register files fix
    // the zone in the same way, and times in the seeds should mean the same there.
    fuzz::fixTimeZone();
    SeedWriter seeds(argv[1]);

    MeterConfig plain = plainMeter();
    pollSeeds(seeds, plain, 2 << 3);           // depth 2
    pollSeeds(seeds, plain, (1 << 3) | 4);     // depth 1, the serial number checked
    pollSeeds(seeds, plain, 1);                // scan mode
    pollSeeds(seeds, plain, (0 << 3) | 2);     // clock only

    MeterConfig seasons = plainMeter();
    seasons.summerDays.push_back(DaySelector{true, 2});
    seasons.winterDays.push_back(DaySelector{true, 1});
    pollSeeds(seeds, seasons, 3 << 3);

    MeterConfig noDated = plainMeter();
    noDated.dayTotalsPresent = false;
    noDated.clockOffsetSec = 400;               // a correction: the clock write's reply
    pollSeeds(seeds, noDated, 1 << 3);

    MeterConfig lostClock = plainMeter();
    lostClock.clockBlank = true;
    pollSeeds(seeds, lostClock, 1 << 3);

    // All three faults sit on one meter and are met in a single poll of depth 2, so its script
    // seed holds the disturbed reads in the order the poll received them.
    MeterConfig faulty = plainMeter();
    FaultRule split;
    split.request = RequestKind::ProfileDay;
    split.kind = FaultKind::Split;
    split.count = 1;
    faulty.faults.push_back(split);
    FaultRule nak;
    nak.request = RequestKind::Identity;
    nak.kind = FaultKind::Nak;
    nak.count = 1;
    faulty.faults.push_back(nak);
    FaultRule shortDay;
    shortDay.request = RequestKind::ProfileDay;
    shortDay.kind = FaultKind::ShortDay;
    shortDay.skip = 1;
    shortDay.count = 1;
    faulty.faults.push_back(shortDay);
    pollSeeds(seeds, faulty, 2 << 3);

    fileSeeds(seeds);
    std::printf("%d seeds written to %s\n", seeds.count(), argv[1]);
    return 0;
}
