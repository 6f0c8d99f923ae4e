// kvelt-line-bench: runs kvelt-cli against the paced virtual meter line and sets its wall
// time against the least time the line allows for the same bytes.
//
//   kvelt-line-bench read --cli PATH --work DIR [--baud N] [--depth D] [--turnaround MS]
//                         [--realtime]
//   kvelt-line-bench scan --cli PATH --work DIR [--baud N] [--turnaround MS] [--realtime]
//   kvelt-line-bench read ... --ser2net-latency MS [--allowance MS]
//   kvelt-line-bench read ... --adapter LATENCY_MS:PACKET|ftdi
//
// read: one meter, a read of depth D days (30 by default: 31 profile days).
// scan: the line scan of modem numbers 01 to 99 with two meters present (17 and 64).
// --realtime runs the line and the client at a real-time priority, as a UART keeps its
// pace whatever the load of the computer. --dump lists every exchange. --ser2net-latency
// reaches the line through ser2net and a network of that latency each way (see
// network_path.h), and sets the wall time against the floor over the network as well;
// --allowance sets the client's network allowance (50 ms by default). --adapter hands the
// line's bytes over as a USB adapter does (see sim/byte_delivery.h), and gives the client
// the allowance of an FTDI adapter with that timer whose low latency was refused; its
// floor adds the timer once for the end of each reply.
// Exit status: 0 measured, 1 the command failed, 3 the virtual line paused within a reply
// for longer than the inter-character time-out (a disturbed run: measure again).

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/line_floor.h"
#include "bench/network_path.h"
#include "link/line_delivery.h"
#include "link/port_resolution.h"
#include "sim/meter_line.h"

namespace {

using namespace kvelt;
using namespace kvelt::bench;

struct Options {
    bool scan = false;
    std::string cli;
    std::string work;
    uint32_t baud = 9600;
    int depth = 30;
    int turnaroundMs = 0;
    bool realtime = false;
    bool dump = false;
    int latencyMs = -1;  // 0 or more: over ser2net and a network of this latency
    int allowanceMs = static_cast<int>(DefaultNetworkAllowanceMs);
    std::string adapter;  // empty: the bytes go straight from the line
};

int usage() {
    std::fprintf(stderr,
                 "usage: kvelt-line-bench read|scan --cli PATH --work DIR [--baud N] [--depth D]\n"
                 "                        [--turnaround MS] [--realtime] [--ser2net-latency MS]\n"
                 "                        [--allowance MS] [--adapter LATENCY_MS:PACKET|ftdi]\n");
    return 2;
}

bool parse(int argc, char** argv, Options& options) {
    if (argc < 2) return false;
    std::string mode = argv[1];
    if (mode != "read" && mode != "scan") return false;
    options.scan = mode == "scan";
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        bool value = i + 1 < argc;
        if (arg == "--realtime") options.realtime = true;
        else if (arg == "--dump") options.dump = true;
        else if (arg == "--cli" && value) options.cli = argv[++i];
        else if (arg == "--work" && value) options.work = argv[++i];
        else if (arg == "--baud" && value) options.baud = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (arg == "--depth" && value) options.depth = std::atoi(argv[++i]);
        else if (arg == "--turnaround" && value) options.turnaroundMs = std::atoi(argv[++i]);
        else if (arg == "--ser2net-latency" && value) options.latencyMs = std::atoi(argv[++i]);
        else if (arg == "--allowance" && value) options.allowanceMs = std::atoi(argv[++i]);
        else if (arg == "--adapter" && value) options.adapter = argv[++i];
        else return false;
    }
    AdapterConfig check;
    return !options.cli.empty() && !options.work.empty() && options.baud > 0 &&
           (options.adapter.empty() || parseAdapterSpec(options.adapter, check));
}

MeterConfig meter(const char* modem, int32_t serial) {
    MeterConfig config;
    config.modemNumber = modem;
    config.serialNumber = serial;
    config.version = "V1.0.0";
    config.totals = {FieldValue{false, 0x1A2B3C}, FieldValue{false, 0x100}, FieldValue{false, 0x4C4B40},
                     FieldValue{false, 0x10}};
    config.dayTotals = config.totals;
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return usage();

    if (options.realtime) {
        sched_param priority{};
        priority.sched_priority = 10;
        if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
            std::fprintf(stderr, "kvelt-line-bench: no real-time priority (%s); running as is\n",
                         std::strerror(errno));
    }

    LineConfig config;
    config.baud = options.baud;
    config.pace = true;
    config.turnaroundMs = options.turnaroundMs;
    if (!options.adapter.empty()) parseAdapterSpec(options.adapter, config.adapter);
    if (options.scan) {
        config.meters = {meter("17", 1717), meter("64", 6464)};
    } else {
        config.meters = {meter("07", 4711)};
    }

    std::filesystem::remove_all(options.work);
    std::filesystem::create_directories(options.work + "/data");
    // The client's wait for a byte: a pseudo-terminal's, an FTDI adapter's with the timer of
    // the virtual one (given in its ports file), or a serial server's.
    uint32_t clientAllowanceMs = deliveryAllowanceMs(LineDelivery{}, std::nullopt, options.baud);
    if (config.adapter.packets()) {
        clientAllowanceMs = deliveryAllowanceMs(LineDelivery{LinePath::FtdiAdapter, "", config.adapter.latencyMs},
                                                std::nullopt, options.baud);
        std::ofstream(options.work + "/kvelt-ports.conf") << "COM1.allowance-ms=" << clientAllowanceMs << "\n";
    }
    if (options.latencyMs >= 0)
        clientAllowanceMs = networkAllowanceAt(static_cast<uint32_t>(options.allowanceMs), options.baud);

    MeterLine line(config);
    std::string error;
    int64_t lineOriginNs = 0;
    if (!line.start(&error)) {
        std::fprintf(stderr, "kvelt-line-bench: %s\n", error.c_str());
        return 1;
    }
    lineOriginNs = steadyNs();
    std::unique_ptr<NetworkPath> network;
    if (options.latencyMs >= 0) {
        network = std::make_unique<NetworkPath>(static_cast<uint32_t>(options.latencyMs),
                                                static_cast<uint32_t>(options.allowanceMs));
        if (!network->start(line.slavePath(), options.work, error)) {
            std::fprintf(stderr, "kvelt-line-bench: %s\n", error.c_str());
            return 1;
        }
    }
    ::setenv("KVELT_COM1", network ? network->device().c_str() : line.slavePath().c_str(), 1);

    std::string speed = std::to_string(options.baud);
    std::vector<std::string> args = {options.cli, options.scan ? "scan" : "read", "--port", "COM1",
                                     "--speed", speed};
    if (!options.scan) {
        for (const char* arg : {"--modem", "07", "--serial", "4711", "--no-correction"}) args.push_back(arg);
        args.push_back("--depth");
        args.push_back(std::to_string(options.depth));
        args.push_back("--work-folder");
        args.push_back(options.work + "/data");
    }
    ChildRun run = runChild(options.work, args);
    line.stop();

    ReadRules rules;
    rules.baud = options.baud;
    rules.replyReadSize = options.scan ? 100 : 200;
    rules.interCharMs = options.scan ? 10 : 15;
    rules.allowanceMs = static_cast<int32_t>(clientAllowanceMs);
    rules.turnaroundMs = options.turnaroundMs;
    rules.adapterLatencyMs = static_cast<int32_t>(config.adapter.latencyMs);
    std::vector<Exchange> exchanges = splitExchanges(line.log().bytes(), rules);
    FloorSummary floor = summarise(exchanges, rules, run.endNs - lineOriginNs);

    double wallMs = static_cast<double>(run.endNs - run.startNs) / 1e6;
    double startupMs = static_cast<double>(floor.firstRequestNs - (run.startNs - lineOriginNs)) / 1e6;
    double tailMs = static_cast<double>(run.endNs - lineOriginNs - floor.lineEndNs) / 1e6;
    double lineMs = wallMs - startupMs - tailMs;

    if (options.dump) {
        for (const Exchange& exchange : exchanges) {
            double replyEndMs = exchange.lastReplyNs < 0
                                    ? 0
                                    : static_cast<double>(exchange.lastReplyNs - exchange.requestNs) / 1e6;
            std::printf("%10.3f ms  kind %d  request %zu B  reply %zu B  read %d  reply ends %.1f"
                        "  widest gap %.1f  taken %.1f  floor %.1f\n",
                        static_cast<double>(exchange.requestNs) / 1e6, static_cast<int>(exchange.kind),
                        exchange.requestBytes, exchange.replyBytes, exchange.readSize, replyEndMs,
                        exchange.widestGapMs, exchange.takenMs, exchange.floorMs);
        }
    }

    int profileDays = 0;
    double signOnTaken = 0, profileTaken = 0, otherTaken = 0;
    double signOnFloor = 0, profileFloor = 0, otherFloor = 0;
    for (const Exchange& exchange : exchanges) {
        double* taken = exchange.kind == Exchange::SignOn       ? &signOnTaken
                        : exchange.kind == Exchange::ProfileDay ? &profileTaken
                                                                : &otherTaken;
        double* part = exchange.kind == Exchange::SignOn       ? &signOnFloor
                       : exchange.kind == Exchange::ProfileDay ? &profileFloor
                                                               : &otherFloor;
        *taken += exchange.takenMs;
        *part += exchange.floorMs;
        if (exchange.kind == Exchange::ProfileDay) ++profileDays;
    }

    const char* what = options.scan ? "scan 01..99, 2 meters" : "read depth";
    std::string through = options.adapter.empty() ? "" : " through adapter " + options.adapter;
    std::printf("== %s%s at %u Bd%s%s\n", what,
                options.scan ? "" : (" " + std::to_string(options.depth)).c_str(), options.baud, through.c_str(),
                options.realtime ? " (real-time priority)" : "");
    std::printf("exit status            %d%s\n", run.status, run.status == 0 ? " (done)" : " (POLL FAILED)");
    std::printf("exchanges              %d (%d silent), profile day requests %d\n", floor.exchanges,
                floor.silentExchanges, profileDays);
    std::printf("bytes on the line      %zu to the meters, %zu from them\n", floor.requestBytes,
                floor.replyBytes);
    std::printf("floor                  %.1f ms = bytes %.1f + time-outs %.1f + turnaround %.1f"
                " + adapter timer %.1f\n",
                floor.floorMs, floor.bytesMs, floor.timeoutsMs, floor.turnaroundMs, floor.latencyMs);
    std::printf("  by kind (taken/floor) sign-on %.1f/%.1f, profile %.1f/%.1f, other %.1f/%.1f ms\n",
                signOnTaken, signOnFloor, profileTaken, profileFloor, otherTaken, otherFloor);
    std::printf("wall time              %.1f ms = start-up %.1f + line %.1f + after the line %.1f\n",
                wallMs, startupMs, lineMs, tailMs);
    std::printf("line over floor        %.1f ms: meter replies late %.1f, client late after reads %.1f\n",
                lineMs - floor.floorMs, floor.meterLateMs, floor.clientLateMs);
    std::printf("virtual line's pauses  widest %.1f ms within a reply; %d replies paused longer than"
                " the client's %d + %d ms wait for a byte%s\n",
                floor.widestGapMs, floor.brokenReplies, rules.interCharMs, rules.allowanceMs,
                floor.brokenReplies ? " (the run is disturbed: the client rightly took them as ended)" : "");
    std::printf("peak memory (max RSS)  %ld KiB\n", run.maxRssKb);
    if (network) {
        network->report(exchanges, floor.floorMs, wallMs);
        return floor.brokenReplies > 0 ? 3 : run.status == 0 ? 0 : 1;
    }
    double ratio = floor.floorMs > 0 ? wallMs / floor.floorMs : 0;
    std::printf("SUMMARY %s at %u Bd%s: wall %.1f ms / floor %.1f ms = %.3f (target %s)%s\n",
                options.scan ? "scan" : ("read depth " + std::to_string(options.depth)).c_str(),
                options.baud, through.c_str(), wallMs, floor.floorMs, ratio,
                options.scan ? "1.05" : config.adapter.packets() ? "1.03" : "1.01",
                floor.brokenReplies > 0 ? " [disturbed: the line paused]"
                : run.status == 0       ? ""
                                        : " [command failed]");
    // 3: the virtual line itself paused within a reply (the computer stalled it), so the run
    // does not measure the client; the script runs it again.
    if (floor.brokenReplies > 0) return 3;
    return run.status == 0 ? 0 : 1;
}
