#include "sim/sim_options.h"

#include <charconv>
#include <string_view>

#include "sim/byte_delivery.h"

namespace kvelt {

const char* const SimUsageText =
    "Usage:\n"
    "  kvelt-meter-sim --link PATH --config FILE.json [--baud N] [--pace] [--log FILE]\n"
    "                  [--seconds N] [--adapter LATENCY_MS:PACKET|ftdi] [--echo]\n"
    "                  [--tcp PORT [--latency-ms N] [--jitter-ms N]]\n"
    "  kvelt-meter-sim --help | --version\n"
    "\n"
    "Serves a virtual meter line on a pseudo-terminal and makes PATH a symbolic link to\n"
    "it (point KVELT_COM1 there). The meters are those of FILE.json; --baud (300 to\n"
    "4000000) and --pace override its speed and pacing (--pace sends at the line speed).\n"
    "--log writes every byte with its time. Runs until SIGTERM, SIGINT or --seconds (1 to\n"
    "31536000), then removes the link. A link to a line another simulator still serves\n"
    "is refused (status 1); a left-over one is replaced.\n"
    "--adapter hands the bytes over as a USB serial adapter does: what it holds when its\n"
    "latency timer (LATENCY_MS) runs out, or a packet as soon as PACKET bytes are held\n"
    "(ftdi: 16:62). --echo hands every request back before the reply, as a two-wire line\n"
    "without echo suppression does.\n"
    "--tcp PORT serves the line on 127.0.0.1:PORT as a serial server would (0: a free\n"
    "port, printed on standard error), each way held back by --latency-ms and up to\n"
    "--jitter-ms more (0 to 60000 each); --link is then optional.\n"
    "\n"
    "Exit status: 0 stopped; 1 the configuration, the log or the line failed; 64 a usage\n"
    "error.\n";

namespace {

// A whole number from low to high, read without wrapping; false with why naming the option,
// the value and the range otherwise.
bool numberIn(std::string_view option, std::string_view text, long low, long high, long& out, std::string& why) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || out < low || out > high) {
        why = std::string(option) + " " + std::string(text) + ": a whole number from " + std::to_string(low) +
              " to " + std::to_string(high) + " expected";
        return false;
    }
    return true;
}

}  // namespace

bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return true;
        } else if (arg == "--version") {
            options.version = true;
            return true;
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--echo") {
            options.echo = true;
        } else if (arg == "--adapter" && hasValue) {
            options.adapter = argv[++i];
            AdapterConfig check;
            if (!parseAdapterSpec(options.adapter, check))
                return why = "--adapter " + options.adapter + ": LATENCY_MS:PACKET or ftdi expected", false;
        } else if (arg == "--link" && hasValue) {
            options.link = argv[++i];
        } else if (arg == "--config" && hasValue) {
            options.config = argv[++i];
        } else if (arg == "--log" && hasValue) {
            options.log = argv[++i];
        } else if (arg == "--baud" && hasValue) {
            if (!numberIn(arg, argv[++i], 300, 4000000, options.baud, why)) return false;
        } else if (arg == "--seconds" && hasValue) {
            if (!numberIn(arg, argv[++i], 1, 31536000, options.seconds, why)) return false;
        } else if (arg == "--tcp" && hasValue) {
            if (!numberIn(arg, argv[++i], 0, 65535, options.tcpPort, why)) return false;
        } else if (arg == "--latency-ms" && hasValue) {
            if (!numberIn(arg, argv[++i], 0, 60000, options.latencyMs, why)) return false;
        } else if (arg == "--jitter-ms" && hasValue) {
            if (!numberIn(arg, argv[++i], 0, 60000, options.jitterMs, why)) return false;
        } else {
            return why = "unexpected argument " + arg, false;
        }
    }
    if ((options.link.empty() && options.tcpPort < 0) || options.config.empty())
        return why = "--config and --link or --tcp are required", false;
    return true;
}

}  // namespace kvelt
