#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kvelt {

// The command line of kvelt-meter-sim. Every number has its range; a value outside it is a
// usage error that names the value and the range.
struct SimOptions {
    bool help = false;
    bool version = false;
    std::string link;
    std::string config;
    std::string log;
    long baud = 0;       // 0: the configuration's
    bool pace = false;
    long seconds = 0;    // 0: no limit
    long tcpPort = -1;   // -1: no TCP
    long latencyMs = 0;
    long jitterMs = 0;
    std::string adapter;  // empty: the configuration's
    bool echo = false;
};

extern const char* const SimUsageText;

// One option of the command line: its name, whether a value follows it, and how it is taken
// into the options (false with why when the value is refused).
struct SimOption {
    std::string_view name;
    bool takesValue = false;
    bool (*apply)(std::string_view name, std::string_view value, SimOptions& options, std::string& why) = nullptr;
};

// Every option the parser accepts ("-h" is --help too).
std::span<const SimOption> simOptions();

// Reads argv[1..argc); false with why on a usage error.
bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& why);

}  // namespace kvelt
