#include "app/cli_options.h"

#include <algorithm>
#include <array>

namespace kvelt {

namespace {

constexpr std::string_view UsageText =
    "Usage:\n"
    "  kvelt-cli read [--port PORT] [--speed 9600|19200|115200] [--modem NN] [--serial N]\n"
    "                 [--depth DAYS] [--kti X] [--ktu Y] [--mk N] [--min SEC] [--max SEC]\n"
    "                 [--no-correction] [--clock-only] [--sync] [--no-ratios]\n"
    "                 [--work-folder DIR] [--trace FILE] [--json] [--yes]\n"
    "  kvelt-cli scan [--port PORT] [--speed BAUD] [--trace FILE] [--json] [--yes]\n"
    "  kvelt-cli ports [--json]\n"
    "\n"
    "Works in the current folder (kvelt.ini, kvebaza.kvb) as the window does: sets the\n"
    "fields the options name as an operator would, clicks \"Чтение счетчика\" or\n"
    "\"Сканирование объекта\", then closes the window (the register is saved).\n"
    "Options left out keep what the window shows. COMn opens the device named by the\n"
    "environment variable KVELT_COMn, else COMn= in kvelt-ports.conf, else the n-th USB\n"
    "adapter of /dev/serial/by-id, else /dev/ttyS(n-1); \"kvelt-cli ports\" shows them.\n"
    "PORT is COMn, or a device path or tcp:HOST:PORT (a serial server) for this run only.\n"
    "--trace FILE (or KVELT_TRACE=FILE) appends every byte of the line with its time.\n"
    "Messages go to standard error as \"kvelt: <text>\"; a Yes/No question is answered\n"
    "No unless --yes is given. --json prints one JSON object instead of the lists.\n"
    "\n"
    "Exit status: 0 done; 1, 2, 3, 5, 11, 14, 20 the result of a failed poll;\n"
    "100 a message stopped the command; 64 a usage error.\n";

constexpr std::array<std::string_view, 4> PortNames = {"COM1", "COM2", "COM3", "COM4"};
constexpr std::array<std::string_view, 3> Speeds = {"9600", "19200", "115200"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& allowed, std::string_view value) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

struct ValueOption {
    std::string_view name;
    std::optional<std::string> CliOptions::*field;
    bool readOnly;  // only for the read command
};

constexpr ValueOption ValueOptions[] = {
    {"--port", &CliOptions::port, false},
    {"--speed", &CliOptions::speed, false},
    {"--trace", &CliOptions::trace, false},
    {"--modem", &CliOptions::modem, true},
    {"--serial", &CliOptions::serial, true},
    {"--depth", &CliOptions::depth, true},
    {"--kti", &CliOptions::kti, true},
    {"--ktu", &CliOptions::ktu, true},
    {"--mk", &CliOptions::mk, true},
    {"--min", &CliOptions::minCorrection, true},
    {"--max", &CliOptions::maxCorrection, true},
    {"--work-folder", &CliOptions::workFolder, true},
};

struct FlagOption {
    std::string_view name;
    bool CliOptions::*field;
    bool readOnly;
};

constexpr FlagOption FlagOptions[] = {
    {"--no-correction", &CliOptions::noCorrection, true},
    {"--clock-only", &CliOptions::clockOnly, true},
    {"--sync", &CliOptions::sync, true},
    {"--no-ratios", &CliOptions::noRatios, true},
    {"--json", &CliOptions::json, false},
    {"--yes", &CliOptions::yes, false},
};

}  // namespace

std::string_view cliUsageText() { return UsageText; }

ParseOutcome parseCliOptions(int argc, const char* const* argv, CliOptions& options,
                             std::string& problem) {
    options = CliOptions{};
    if (argc < 2) {
        problem = "no command given";
        return ParseOutcome::UsageError;
    }
    std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return ParseOutcome::Help;
    if (command == "read") {
        options.command = CliOptions::Command::Read;
    } else if (command == "scan") {
        options.command = CliOptions::Command::Scan;
    } else if (command == "ports") {
        options.command = CliOptions::Command::Ports;
    } else {
        problem = "unknown command '" + std::string(command) + "'";
        return ParseOutcome::UsageError;
    }
    bool isRead = options.command == CliOptions::Command::Read;

    for (int i = 2; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return ParseOutcome::Help;

        // "--name value" or "--name=value".
        std::string_view name = argument;
        std::optional<std::string_view> inlineValue;
        if (std::size_t equals = argument.find('='); argument.starts_with("--") &&
                                                      equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }

        const ValueOption* value = nullptr;
        for (const ValueOption& option : ValueOptions)
            if (option.name == name) value = &option;
        const FlagOption* flag = nullptr;
        for (const FlagOption& option : FlagOptions)
            if (option.name == name) flag = &option;

        bool isPorts = options.command == CliOptions::Command::Ports;
        if ((value == nullptr && flag == nullptr) ||
            (!isRead && ((value && value->readOnly) || (flag && flag->readOnly))) ||
            (isPorts && name != "--json")) {
            problem = "unknown option '" + std::string(name) + "' for " + std::string(command);
            return ParseOutcome::UsageError;
        }
        if (flag != nullptr) {
            if (inlineValue) {
                problem = "option '" + std::string(name) + "' takes no value";
                return ParseOutcome::UsageError;
            }
            options.*(flag->field) = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                problem = "option '" + std::string(name) + "' needs a value";
                return ParseOutcome::UsageError;
            }
            inlineValue = argv[++i];
        }
        options.*(value->field) = std::string(*inlineValue);
    }

    if (options.port && !oneOf(PortNames, *options.port) && !options.port->starts_with('/') &&
        !options.port->starts_with("tcp:")) {
        problem = "--port must be one of COM1, COM2, COM3, COM4, a device path or tcp:HOST:PORT";
        return ParseOutcome::UsageError;
    }
    if (options.speed && !oneOf(Speeds, *options.speed)) {
        problem = "--speed must be one of 9600, 19200, 115200";
        return ParseOutcome::UsageError;
    }
    if (options.workFolder && options.workFolder->empty()) {
        problem = "--work-folder needs a folder";
        return ParseOutcome::UsageError;
    }
    if (options.noCorrection && (options.clockOnly || options.sync)) {
        problem = "--clock-only and --sync need clock correction, which --no-correction turns off";
        return ParseOutcome::UsageError;
    }
    return ParseOutcome::Run;
}

}  // namespace kvelt
