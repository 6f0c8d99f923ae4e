// kvelt-poll-cpu: the read command of kvelt-cli ("Чтение счетчика" on headless controls)
// against a virtual meter in this process, with no line and no waiting, so that what is
// left is the program's own work: the request building, the parsing of every reply, the
// profile stored into the buffer, the protocol log and the exchange file written.
//
//   kvelt-poll-cpu --work DIR [--depth D] [--polls N]
//
// Run it under valgrind --tool=callgrind and read the inclusive cost of kvelt::readMeter
// less the meter's side (kvelt::bench::VirtualMeterPort::write and ::read).

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/cli_operator.h"
#include "app/cli_options.h"
#include "bench/virtual_meter_port.h"
#include "common/clock.h"
#include "common/file_ops.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/window_controller.h"

int main(int argc, char** argv) {
    using namespace kvelt;
    std::string work;
    std::string depth = "30";
    int polls = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        if (arg == "--work") work = argv[i + 1];
        else if (arg == "--depth") depth = argv[i + 1];
        else if (arg == "--polls") polls = std::atoi(argv[i + 1]);
    }
    if (work.empty() || polls < 1) {
        std::fprintf(stderr, "usage: kvelt-poll-cpu --work DIR [--depth D] [--polls N]\n");
        return 2;
    }
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work + "/data");
    if (chdir(work.c_str()) != 0) return 1;

    LineConfig line;
    MeterConfig meter;
    meter.modemNumber = "07";
    meter.serialNumber = 4711;
    meter.totals = {FieldValue{false, 0x1A2B3C}, FieldValue{false, 0x100}, FieldValue{false, 0x4C4B40},
                    FieldValue{false, 0x10}};
    meter.dayTotals = meter.totals;
    line.meters.push_back(meter);

    Clock clock;
    PosixFileOps files;
    auto workspace = std::make_unique<Workspace>(clock, files);
    bench::VirtualMeterPort port(line, clock);
    port.keepHistory(false);
    workspace->link.port = &port;

    HeadlessControls controls;
    WindowController window(*workspace, controls);
    window.open();
    CliOptions options;
    options.port = "COM1";
    options.speed = "9600";
    options.modem = "07";
    options.serial = "4711";
    options.depth = depth;
    options.noCorrection = true;
    options.workFolder = work + "/data";
    std::string problem;
    if (!operateWindow(options, controls, problem)) {
        std::fprintf(stderr, "kvelt-poll-cpu: %s\n", problem.c_str());
        return 1;
    }

    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    int failed = 0;
    for (int i = 0; i < polls; ++i) {
        controls.type(DepthEdit, depth);
        controls.click(ReadButton);
        if (workspace->poll.result != PollResult::Success) ++failed;
    }
    getrusage(RUSAGE_SELF, &after);
    window.close(CloseResult::Cancel);

    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    double userMs = (seconds(after.ru_utime) - seconds(before.ru_utime)) * 1000.0;
    double systemMs = (seconds(after.ru_stime) - seconds(before.ru_stime)) * 1000.0;
    std::printf("polls %d (failed %d), depth %s: %.3f ms user + %.3f ms system CPU per poll "
                "(meter side included), exchange file %d bytes\n",
                polls, failed, depth.c_str(), userMs / polls, systemMs / polls,
                workspace->profile.exchangeLength);
    return failed == 0 ? 0 : 1;
}
