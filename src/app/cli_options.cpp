#include "app/cli_options.h"

#include <algorithm>
#include <array>

namespace kvelt {

namespace {

constexpr std::string_view UsageText =
    "Usage:\n"
    "  kvelt-cli read [--port COMn] [--speed 9600|19200|115200] [--modem NN] [--serial N]\n"
    "                 [--depth DAYS] [--kti X] [--ktu Y] [--mk N] [--min SEC] [--max SEC]\n"
    "                 [--no-correction] [--clock-only] [--sync] [--no-ratios]\n"
    "                 [--work-folder DIR] [--json] [--yes] [--folder DIR | --user-folder]\n"
    "  kvelt-cli scan [--port COMn] [--speed BAUD] [--json] [--yes]\n"
    "                 [--folder DIR | --user-folder]\n"
    "  kvelt-cli --help | --version\n"
    "\n"
    "Works in the current folder (kvelt.ini, kvebaza.kvb) as the window does: sets the\n"
    "fields the options name as an operator would, clicks \"Чтение счетчика\" or\n"
    "\"Сканирование объекта\", then closes the window (the register is saved).\n"
    "Options left out keep what the window shows. COMn opens the device named by the\n"
    "environment variable KVELT_COMn, else /dev/ttyS(n-1).\n"
    "--folder DIR works in DIR instead, --user-folder in $XDG_DATA_HOME/kvelt\n"
    "(~/.local/share/kvelt), where the window started from the menu works; the folder\n"
    "is made when missing.\n"
    "Messages go to standard error as \"kvelt: <text>\"; a Yes/No question is answered\n"
    "No unless --yes is given. --json prints one JSON object instead of the lists.\n"
    "\n"
    "Exit status: 0 done; 1, 2, 3, 5, 11, 14, 20 the result of a failed poll;\n"
    "100 a message stopped the command; 64 a usage error; 73 the folder of --folder\n"
    "or --user-folder could not be made or entered.\n";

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
    {"--modem", &CliOptions::modem, true},
    {"--serial", &CliOptions::serial, true},
    {"--depth", &CliOptions::depth, true},
    {"--kti", &CliOptions::kti, true},
    {"--ktu", &CliOptions::ktu, true},
    {"--mk", &CliOptions::mk, true},
    {"--min", &CliOptions::minCorrection, true},
    {"--max", &CliOptions::maxCorrection, true},
    {"--work-folder", &CliOptions::workFolder, true},
    {"--folder", &CliOptions::folder, false},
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
    {"--user-folder", &CliOptions::userFolder, false},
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
    if (command == "--version") return ParseOutcome::Version;
    if (command == "read") {
        options.command = CliOptions::Command::Read;
    } else if (command == "scan") {
        options.command = CliOptions::Command::Scan;
    } else {
        problem = "unknown command '" + std::string(command) + "'";
        return ParseOutcome::UsageError;
    }
    bool isRead = options.command == CliOptions::Command::Read;

    for (int i = 2; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return ParseOutcome::Help;
        if (argument == "--version") return ParseOutcome::Version;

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

        if ((value == nullptr && flag == nullptr) ||
            (!isRead && ((value && value->readOnly) || (flag && flag->readOnly)))) {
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

    if (options.port && !oneOf(PortNames, *options.port)) {
        problem = "--port must be one of COM1, COM2, COM3, COM4";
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
    if (options.folder && options.folder->empty()) {
        problem = "--folder needs a folder";
        return ParseOutcome::UsageError;
    }
    if (options.folder && options.userFolder) {
        problem = "--folder and --user-folder name two folders; give one";
        return ParseOutcome::UsageError;
    }
    if (options.noCorrection && (options.clockOnly || options.sync)) {
        problem = "--clock-only and --sync need clock correction, which --no-correction turns off";
        return ParseOutcome::UsageError;
    }
    return ParseOutcome::Run;
}

}  // namespace kvelt
