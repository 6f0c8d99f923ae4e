/*
 * Turns the command line into SimOptions by way of a table. An entry names an option, says whether
 * it takes a value and points to the function that checks and stores it; parseSimOptions looks up
 * each argument, calls that function and stops at the first failure. What must be given together
 * is checked only after the last argument, so the order of options is free. simOptions() hands out
 * the same table.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <string_view>

#include "sim/byte_delivery.h"

namespace kvelt {

// The ranges stated here are written again in the Options table, so change both together.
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
    // from_chars skips no spaces, accepts no plus sign and reports overflow as an error. Comparing
    // end with the end of the text rejects "12x". A number that parses but lies outside the range
    // has already been stored in out when false is returned.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || out < low || out > high) {
        why = std::string(option) + " " + std::string(text) + ": a whole number from " + std::to_string(low) +
              " to " + std::to_string(high) + " expected";
        return false;
    }
    return true;
}

// A value option's field set from its text; false with why.
template <long SimOptions::*Field, long Low, long High>
bool setNumber(std::string_view option, std::string_view text, SimOptions& options, std::string& why) {
    // The number goes straight into the field, so after a failure the options should not be used.
    return numberIn(option, text, Low, High, options.*Field, why);
}

// The field is a template argument, so one body serves several options while their setters share
// the signature the table needs. An empty text is stored without complaint; for --config the final
// check then treats it as not given.
template <std::string SimOptions::*Field>
bool setText(std::string_view, std::string_view text, SimOptions& options, std::string&) {
    options.*Field = std::string(text);
    return true;
}

// Name and value are ignored; giving the option twice changes nothing.
template <bool SimOptions::*Field>
bool setFlag(std::string_view, std::string_view, SimOptions& options, std::string&) {
    options.*Field = true;
    return true;
}

// The parsed adapter settings serve only as a test and are dropped; the options keep the text,
// stored even when it is refused.
bool setAdapter(std::string_view, std::string_view text, SimOptions& options, std::string& why) {
    options.adapter = std::string(text);
    AdapterConfig check;
    if (parseAdapterSpec(options.adapter, check)) return true;
    why = "--adapter " + options.adapter + ": LATENCY_MS:PACKET or ftdi expected";
    return false;
}

// The second column decides whether the parser consumes the next argument, so it must agree with
// the setter. --tcp starts at 0 because 0 asks for a free port.
constexpr SimOption Options[] = {
    {"--help", false, setFlag<&SimOptions::help>},
    {"--version", false, setFlag<&SimOptions::version>},
    {"--link", true, setText<&SimOptions::link>},
    {"--config", true, setText<&SimOptions::config>},
    {"--baud", true, setNumber<&SimOptions::baud, 300, 4000000>},
    {"--pace", false, setFlag<&SimOptions::pace>},
    {"--log", true, setText<&SimOptions::log>},
    {"--seconds", true, setNumber<&SimOptions::seconds, 1, 31536000>},
    {"--adapter", true, setAdapter},
    {"--echo", false, setFlag<&SimOptions::echo>},
    {"--tcp", true, setNumber<&SimOptions::tcpPort, 0, 65535>},
    {"--latency-ms", true, setNumber<&SimOptions::latencyMs, 0, 60000>},
    {"--jitter-ms", true, setNumber<&SimOptions::jitterMs, 0, 60000>},
};

// Names must match in full: neither "--baud=9600" nor a shortened name is found.
const SimOption* findSimOption(std::string_view name) {
    for (const SimOption& option : Options)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

std::span<const SimOption> simOptions() { return Options; }

bool parseSimOptions(int argc, const char* const* argv, SimOptions& options, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // "-h" is translated here and is not in the table, so simOptions() does not list it.
        const SimOption* option = findSimOption(arg == "-h" ? "--help" : arg);
        // An option that lacks its value is reported like an unknown one: a closing "--baud" gives
        // "unexpected argument --baud".
        if (option == nullptr || (option->takesValue && i + 1 >= argc))
            return why = "unexpected argument " + std::string(arg), false;
        // The next argument is taken as the value even if it looks like an option: "--log --echo"
        // logs to a file named "--echo". If an option is repeated, the later value replaces the
        // earlier.
        std::string_view value = option->takesValue ? argv[++i] : "";
        if (!option->apply(option->name, value, options, why)) return false;
        // --help and --version are answered whatever else is given.
        if (options.help || options.version) return true;
    }
    // A negative tcpPort counts as not given, while 0 is a valid request and makes --link
    // optional.
    if ((options.link.empty() && options.tcpPort < 0) || options.config.empty())
        return why = "--config and --link or --tcp are required", false;
    return true;
}

}  // namespace kvelt
