// kvelt-batch-bench: the nightly collection of a line. Ten meters, each last read yesterday,
// collected by `kvelt-cli read-all --since-last` and by a plain `read-all` at depth 30, each
// on the paced virtual line; the wall times are set against each other and each against the
// least time the line allows for its own bytes (bench/line_floor.h).
//
//   kvelt-batch-bench --cli PATH --work DIR [--baud N] [--meters N] [--realtime]
//   kvelt-batch-bench --cli PATH --work DIR --missing-port [--meters N]
//
// --missing-port times read-all over N register entries (3000 unless given) whose port is
// not there: the cost of the failures themselves, with no line at all.
//
// Exit status: 0 measured, 1 a run failed, 3 the virtual line paused within a reply for
// longer than the inter-character time-out (a disturbed run: measure again).

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/line_floor.h"
#include "files/meter_register.h"
#include "sim/meter_line.h"

namespace {

using namespace kvelt;
using namespace kvelt::bench;

struct Options {
    std::string cli;
    std::string work;
    uint32_t baud = 19200;
    int meters = 10;
    bool realtime = false;
    bool missingPort = false;
};

std::string modemOf(int index) {
    std::string text = std::to_string(index % 99 + 1);
    return text.size() == 1 ? "0" + text : text;
}

// The register of the work folder: every meter last read a day ago.
void writeRegister(const std::string& path, int meters) {
    int32_t yesterday = static_cast<int32_t>(std::time(nullptr)) - 24 * 3600;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < meters; ++i) {
        MeterDescription entry;
        entry.serialNumber = 5001 + i;
        std::string modem = modemOf(i);
        std::memcpy(entry.modemNumber, modem.data(), 2);
        entry.kti = entry.ktu = 1.0f;
        entry.mk = 1;
        entry.lastReadTime = yesterday;
        uint8_t bytes[MeterDescription::FileSize];
        encodeMeterDescription(entry, bytes);
        file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
}

struct Run {
    const char* name;
    int status = -1;
    double wallMs = 0;
    FloorSummary floor;
    int profileDays = 0;
};

// One read-all on a fresh paced line, timed from fork to exit.
Run measure(const Options& options, const char* name, bool sinceLast) {
    Run run{name};
    LineConfig config;
    config.baud = options.baud;
    config.pace = true;
    for (int i = 0; i < options.meters; ++i) {
        MeterConfig meter;
        meter.modemNumber = modemOf(i);
        meter.serialNumber = 5001 + i;
        meter.version = "V1.0.0";
        config.meters.push_back(meter);
    }
    writeRegister(options.work + "/kvebaza.kvb", options.meters);

    MeterLine line(config);
    std::string error;
    if (!line.start(&error)) {
        std::fprintf(stderr, "kvelt-batch-bench: %s\n", error.c_str());
        return run;
    }
    int64_t lineOriginNs = steadyNs();
    ::setenv("KVELT_COM1", line.slavePath().c_str(), 1);

    std::string speed = std::to_string(options.baud);
    std::vector<std::string> args = {options.cli, "read-all", "--port", "COM1", "--speed", speed,
                                     "--depth", "30", "--no-correction", "--work-folder",
                                     options.work + "/data"};
    if (sinceLast) args.push_back("--since-last");
    ChildRun child = runChild(options.work, args);
    int64_t startNs = child.startNs;
    int64_t endNs = child.endNs;
    line.stop();
    run.status = child.status;
    run.wallMs = static_cast<double>(endNs - startNs) / 1e6;

    ReadRules rules;
    rules.baud = options.baud;
    std::vector<Exchange> exchanges = splitExchanges(line.log().bytes(), rules);
    run.floor = summarise(exchanges, rules, endNs - lineOriginNs);
    for (const Exchange& exchange : exchanges)
        if (exchange.kind == Exchange::ProfileDay) ++run.profileDays;
    return run;
}

// read-all over the register with --port naming a device that does not exist.
int measureMissingPort(const Options& options) {
    writeRegister(options.work + "/kvebaza.kvb", options.meters);
    ChildRun child = runChild(options.work, {options.cli, "read-all", "--port", "/dev/kvelt-bench-missing",
                                             "--no-correction", "--work-folder", options.work + "/data"});
    double wallMs = static_cast<double>(child.endNs - child.startNs) / 1e6;
    // Every meter failed: 100, no read reached the line.
    const char* mark = child.status == 100 ? "" : " [unexpected exit status]";
    std::printf("SUMMARY read-all of %d meters with a missing port: wall %.1f ms, %.3f ms a meter (exit %d)%s\n",
                options.meters, wallMs, wallMs / options.meters, child.status, mark);
    return child.status == 100 ? 0 : 1;
}

void print(const Run& run, uint32_t baud) {
    std::printf("== read-all %s, at %u Bd\n", run.name, baud);
    std::printf("exit status            %d%s\n", run.status, run.status == 0 ? " (every meter read)" : " (FAILED)");
    std::printf("exchanges              %d (%d silent), profile day requests %d\n", run.floor.exchanges,
                run.floor.silentExchanges, run.profileDays);
    std::printf("bytes on the line      %zu to the meters, %zu from them\n", run.floor.requestBytes,
                run.floor.replyBytes);
    std::printf("floor                  %.1f ms = bytes %.1f + time-outs %.1f + turnaround %.1f\n",
                run.floor.floorMs, run.floor.bytesMs, run.floor.timeoutsMs, run.floor.turnaroundMs);
    std::printf("wall time              %.1f ms; over the floor %.1f ms (meter replies late %.1f, "
                "client late after reads %.1f)\n",
                run.wallMs, run.wallMs - run.floor.floorMs, run.floor.meterLateMs, run.floor.clientLateMs);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool value = i + 1 < argc;
        if (arg == "--realtime") options.realtime = true;
        else if (arg == "--cli" && value) options.cli = argv[++i];
        else if (arg == "--work" && value) options.work = argv[++i];
        else if (arg == "--baud" && value) options.baud = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--meters" && value) options.meters = std::atoi(argv[++i]);
        else if (arg == "--missing-port") options.missingPort = true, options.meters = 3000;
        else options.cli.clear(), i = argc;
    }
    if (options.cli.empty() || options.work.empty() || options.baud == 0 || options.meters < 1 ||
        options.meters > (options.missingPort ? 10000 : 99)) {
        std::fprintf(stderr, "usage: kvelt-batch-bench --cli PATH --work DIR [--baud N] [--meters N] [--realtime]\n"
                             "       kvelt-batch-bench --cli PATH --work DIR --missing-port [--meters N]\n");
        return 2;
    }
    if (options.realtime) {
        sched_param priority{};
        priority.sched_priority = 10;
        if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
            std::fprintf(stderr, "kvelt-batch-bench: no real-time priority (%s); running as is\n",
                         std::strerror(errno));
    }
    std::filesystem::remove_all(options.work);
    std::filesystem::create_directories(options.work + "/data");
    if (options.missingPort) return measureMissingPort(options);

    Run sinceLast = measure(options, "--since-last (last read yesterday)", true);
    print(sinceLast, options.baud);
    Run full = measure(options, "--depth 30", false);
    print(full, options.baud);

    double ratio = full.wallMs > 0 ? sinceLast.wallMs / full.wallMs : 0;
    bool disturbed = sinceLast.floor.brokenReplies > 0 || full.floor.brokenReplies > 0;
    bool failed = sinceLast.status != 0 || full.status != 0;
    const char* mark = disturbed ? " [disturbed: the line paused]" : failed ? " [a run failed]" : "";
    std::printf("SUMMARY read-all of %d meters at %u Bd: --since-last %.1f ms / depth 30 %.1f ms = %.3f (target 0.15)%s\n",
                options.meters, options.baud, sinceLast.wallMs, full.wallMs, ratio, mark);
    for (const Run* run : {&sinceLast, &full})
        std::printf("SUMMARY read-all %s at %u Bd: wall %.1f ms / floor %.1f ms = %.3f (target 1.05)%s\n",
                    run->name, options.baud, run->wallMs, run->floor.floorMs,
                    run->floor.floorMs > 0 ? run->wallMs / run->floor.floorMs : 0, mark);
    if (disturbed) return 3;
    return failed ? 1 : 0;
}
