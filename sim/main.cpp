// kvelt-meter-sim: a virtual meter line on a pseudo-terminal, for trying the tool, training
// and reproducing a meter's behaviour without hardware.
//
//   kvelt-meter-sim --link PATH --config FILE.json [--baud N] [--pace] [--log FILE]
//                   [--seconds N] [--adapter LATENCY_MS:PACKET|ftdi] [--echo]
//                   [--tcp PORT [--latency-ms N] [--jitter-ms N]]
//   kvelt-meter-sim --help | --version
//
// PATH becomes a symbolic link to the line's device; the program serves until SIGTERM or
// SIGINT or the time limit, then removes the link. --adapter hands the bytes over as a USB
// adapter does, --echo hands every request back before its reply. --tcp serves the line
// on 127.0.0.1:PORT as a serial server would (0: a free port, printed on standard error),
// each way held back by the latency and up to the jitter.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "kvelt_version.h"
#include "sim/meter_line.h"
#include "sim/sim_options.h"
#include "sim/tcp_bridge.h"

namespace {

constexpr int ExitUsage = 64;

int usage(const char* why) {
    std::fprintf(stderr, "kvelt-meter-sim: %s\n\n%s", why, kvelt::SimUsageText);
    return ExitUsage;
}

// Replaces an old symbolic link at path, never another kind of file, and never the link of
// a line still served: one to a terminal device that is there belongs to another simulator
// (a left-over link points to a pseudo-terminal that is gone).
bool makeLink(const std::string& target, const std::string& path) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISLNK(existing.st_mode)) {
            std::fprintf(stderr, "kvelt-meter-sim: %s exists and is not a symbolic link\n",
                         path.c_str());
            return false;
        }
        struct stat served {};
        if (stat(path.c_str(), &served) == 0 && S_ISCHR(served.st_mode)) {
            char pointsTo[4096] = {};
            ssize_t n = readlink(path.c_str(), pointsTo, sizeof pointsTo - 1);
            std::fprintf(stderr, "kvelt-meter-sim: %s is the line of another running simulator (%s); stop it "
                         "or give another --link\n", path.c_str(), n > 0 ? pointsTo : "?");
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "kvelt-meter-sim: cannot link %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

void removeLink(const std::string& target, const std::string& path) {
    char pointsTo[4096];
    ssize_t n = readlink(path.c_str(), pointsTo, sizeof pointsTo - 1);
    if (n < 0) return;
    pointsTo[n] = '\0';
    if (target == pointsTo) unlink(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    kvelt::SimOptions options;
    std::string why;
    if (!kvelt::parseSimOptions(argc, argv, options, why)) return usage(why.c_str());
    if (options.help || options.version) {
        std::fputs(options.help ? kvelt::SimUsageText : kvelt::versionLine("kvelt-meter-sim").c_str(), stdout);
        return 0;
    }

    kvelt::LineConfig config;
    if (!kvelt::loadLineConfig(options.config, config, why)) {
        std::fprintf(stderr, "kvelt-meter-sim: %s\n", why.c_str());
        return 1;
    }
    if (options.baud > 0) config.baud = static_cast<uint32_t>(options.baud);
    if (options.pace) config.pace = true;
    if (!options.adapter.empty()) kvelt::parseAdapterSpec(options.adapter, config.adapter);
    if (options.echo) config.adapter.echo = true;

    // The signals are taken by sigtimedwait below; the line's thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    kvelt::MeterLine line(config);
    if (!options.log.empty() && !line.log().openFile(options.log)) {
        std::fprintf(stderr, "kvelt-meter-sim: cannot write %s\n", options.log.c_str());
        return 1;
    }
    if (!line.start(&why)) {
        std::fprintf(stderr, "kvelt-meter-sim: %s\n", why.c_str());
        return 1;
    }
    std::string device = line.slavePath();
    if (!options.link.empty() && !makeLink(device, options.link)) {
        line.stop();
        return 1;
    }
    std::string adapter = config.adapter.packets() ? ", adapter " + std::to_string(config.adapter.latencyMs) +
                                                         " ms, " + std::to_string(config.adapter.packetBytes) +
                                                         "-byte packets"
                                                   : "";
    std::fprintf(stderr, "kvelt-meter-sim: %zu meter(s) on %s (%s), %u Bd%s%s%s\n",
                 config.meters.size(), options.link.empty() ? device.c_str() : options.link.c_str(),
                 device.c_str(), config.baud, config.pace ? ", paced" : "", adapter.c_str(),
                 config.adapter.echo ? ", echo" : "");

    std::unique_ptr<kvelt::TcpBridge> bridge;
    if (options.tcpPort >= 0) {
        bridge = std::make_unique<kvelt::TcpBridge>(
            device, kvelt::TcpBridge::Options{static_cast<uint16_t>(options.tcpPort),
                                              static_cast<uint32_t>(options.latencyMs),
                                              static_cast<uint32_t>(options.jitterMs), line.hangUpFd()});
        if (!bridge->start(why)) {
            std::fprintf(stderr, "kvelt-meter-sim: %s\n", why.c_str());
            if (!options.link.empty()) removeLink(device, options.link);
            return 1;
        }
        std::fprintf(stderr, "kvelt-meter-sim: serving tcp:127.0.0.1:%u (latency %ld ms, jitter %ld ms)\n",
                     bridge->port(), options.latencyMs, options.jitterMs);
    }

    timespec limit{options.seconds, 0};
    int signal = sigtimedwait(&stopSignals, nullptr, options.seconds > 0 ? &limit : nullptr);
    while (signal < 0 && errno == EINTR)
        signal = sigtimedwait(&stopSignals, nullptr, options.seconds > 0 ? &limit : nullptr);

    if (bridge) bridge->stop();
    line.stop();
    if (!options.link.empty()) removeLink(device, options.link);
    return 0;
}
