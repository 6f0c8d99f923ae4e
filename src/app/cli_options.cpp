/*
 * Turns the command line into a CliOptions, or into a problem text for the user. A first pass
 * finds the command word and gathers the other arguments; a second gives each to readArgument,
 * which stores it as text through the ValueOptions and FlagOptions tables if the command table
 * accepts it. A chain of checks then tests the texts and fills the parsed fields, such as
 * serialList, fromDay and allowanceMs, stopping at the first failure. The options are fit for use
 * only when the outcome is Run, since a failed parse leaves them partly filled.
 */
#include "app/cli_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "app/cli_commands.h"
#include "common/device_text.h"
#include "files/ports_file.h"

namespace kvelt {

namespace {

// The ranges, port forms and speeds told here are written out again in the checks below, and the
// options of each command in the command table. A change to one has to be made in the other, as
// nothing ties them together.
constexpr std::string_view UsageText =
    "Usage:\n"
    "  kvelt-cli read [--port PORT [--allowance-ms MS]] [--speed 9600|19200|115200]\n"
    "                 [--modem NN] [--serial N] [--depth DAYS] [--kti X] [--ktu Y] [--mk N]\n"
    "                 [--min SEC] [--max SEC] [--no-correction] [--clock-only] [--sync]\n"
    "                 [--no-ratios] [--work-folder DIR] [--trace FILE] [--json] [--yes]\n"
    "  kvelt-cli read-all [--serials N,N,...] [--since-last | --fill-gaps] [--retries N]\n"
    "                 [--port PORT [--allowance-ms MS]] [--speed BAUD] [--depth DAYS]\n"
    "                 [--min SEC] [--max SEC] [--no-correction] [--no-ratios]\n"
    "                 [--work-folder DIR] [--trace FILE] [--json] [--yes]\n"
    "  kvelt-cli scan [--port PORT [--allowance-ms MS]] [--speed BAUD] [--trace FILE]\n"
    "                 [--json] [--yes]\n"
    "  kvelt-cli view FILE [--no-ratios] [--json | --csv [--separator ';'|',']]\n"
    "  kvelt-cli rewrite FILE [--kti X] [--ktu Y] [--mk N] [--no-ratios] [--json]\n"
    "  kvelt-cli register [--json]\n"
    "  kvelt-cli ports [--json]\n"
    "  kvelt-cli collection [DATE] [--json]\n"
    "  kvelt-cli archive import PATH... [--json]\n"
    "  kvelt-cli history SERIAL [--from DATE] [--to DATE] [--csv | --json] [--no-ratios]\n"
    "  kvelt-cli gaps [--since DATE] [--serials N,N,...] [--json]\n"
    "  every command also takes [--folder DIR | --user-folder]\n"
    "  kvelt-cli --help | --version\n"
    "\n"
    "Works in the current folder (kvelt.ini, kvebaza.kvb) as the window does: sets the\n"
    "fields the options name as an operator would, clicks \"Чтение счетчика\",\n"
    "\"Сканирование объекта\", \"Просмотр\" (view; rewrite then types KTI, KTU, MK and\n"
    "clicks \"Запись файла\"), then closes the window (the register is saved). register\n"
    "lists the meter register, one entry a line.\n"
    "read-all reads every meter of the register (or those --serials names) in turn,\n"
    "choosing its line in the meter list as an operator would, and reads the meters\n"
    "that failed again at the end (--retries times, 1 unless given). --since-last reads\n"
    "the days from the day of each meter's last read to today (1 to 45; a meter never\n"
    "read takes the depth shown). It prints a table, or with --json one line a meter\n"
    "as it finishes and a summary line, and exits 0 when every meter was read, 101\n"
    "when some failed, 100 when no read reached the line. Each run adds its entry to\n"
    "the day's P<date>/collection.json; collection prints that file of DATE\n"
    "(YYYY-MM-DD, today when left out) as a table, the meters that failed first.\n"
    "--fill-gaps reads each meter\n"
    "from the oldest day the archive lacks in the last 45 days, else as --since-last.\n"
    "Every exchange file a read writes is added to kvelt-archive.sqlite beside\n"
    "kvebaza.kvb. archive import adds exchange files, or the exchange files of whole\n"
    "folders; history prints a meter's intervals across reads as view --csv does (DATE is\n"
    "YYYY-MM-DD); gaps lists per meter the days before today with blank or missing\n"
    "intervals, or never read (since 30 days ago unless --since is given).\n"
    "--work-folder is made when missing; one that cannot be made or held in the settings\n"
    "(code page 1251, 79 characters) stops the command (100) before anything is read.\n"
    "Options may stand before the command too; options left out keep what the window\n"
    "shows. --depth takes 1 to 45 days, --min 2 to 5 seconds, --max 0 to 1200 seconds.\n"
    "COMn opens the device named by the\n"
    "environment variable KVELT_COMn, else COMn= in kvelt-ports.conf, else the n-th USB\n"
    "adapter of /dev/serial/by-id, else /dev/ttyS(n-1); \"kvelt-cli ports\" shows them.\n"
    "PORT is COMn, or a device path or tcp:HOST:PORT (a serial server) for this run only;\n"
    "such a PORT takes the allowance --allowance-ms gives, else the line's own (COMn's\n"
    "COMn.allowance-ms of kvelt-ports.conf is not its). Lines of kvelt-ports.conf that\n"
    "are ignored are named on standard error.\n"
    "--trace FILE (or KVELT_TRACE=FILE) appends every byte of the line with its time.\n"
    "--folder DIR works in DIR instead, --user-folder in $XDG_DATA_HOME/kvelt\n"
    "(~/.local/share/kvelt), where the window started from the menu works; the folder\n"
    "is made when missing.\n"
    "Messages go to standard error as \"kvelt-cli: <text>\"; a Yes/No question is answered\n"
    "No unless --yes is given. --json prints one JSON object instead of the lists\n"
    "(view adds the load profile: its days with their intervals). view --csv prints the\n"
    "load profile instead, one row an interval: the local end time in ISO 8601 with its\n"
    "UTC offset, then active and reactive energy imported and exported (empty for a\n"
    "blank slot), multiplied by KTI x KTU unless --no-ratios is given.\n"
    "\n"
    "Exit status: 0 done; 1, 2, 3, 5, 11, 14, 20 the result of a failed poll;\n"
    "100 a message stopped the command; 102 the work was done but kvelt.ini or\n"
    "kvebaza.kvb could not be saved; 64 a usage error; 73 the folder of --folder\n"
    "or --user-folder could not be made or entered.\n";

// Only these spellings count as window ports. Any other text, "com1" among them, is taken for a
// device and goes through checkDeviceText.
constexpr std::array<std::string_view, 4> PortNames = {"COM1", "COM2", "COM3", "COM4"};
// Compared as text and not as numbers, so "09600" is refused.
constexpr std::array<std::string_view, 3> Speeds = {"9600", "19200", "115200"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& allowed, std::string_view value) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The options that take a value and the flags, with the field each sets. Which command
// accepts which is in the command table.
struct ValueOption {
    // Written with its leading dashes, just as the command table spells it.
    std::string_view name;
    // A pointer to the member of CliOptions that receives the text, so one assignment in
    // readArgument serves every option of the table.
    std::optional<std::string> CliOptions::*field;
};

// Values are kept as raw text here, and the checks after parsing decide whether they are good. An
// option that a command lists but neither this table nor FlagOptions holds is refused as unknown.
constexpr ValueOption ValueOptions[] = {
    {"--port", &CliOptions::port},           {"--speed", &CliOptions::speed},
    {"--trace", &CliOptions::trace},         {"--modem", &CliOptions::modem},
    {"--serial", &CliOptions::serial},       {"--depth", &CliOptions::depth},
    {"--kti", &CliOptions::kti},             {"--ktu", &CliOptions::ktu},
    {"--mk", &CliOptions::mk},               {"--min", &CliOptions::minCorrection},
    {"--max", &CliOptions::maxCorrection},   {"--work-folder", &CliOptions::workFolder},
    {"--folder", &CliOptions::folder},       {"--separator", &CliOptions::separator},
    {"--serials", &CliOptions::serials},     {"--retries", &CliOptions::retries},
    {"--allowance-ms", &CliOptions::allowance},
    {"--from", &CliOptions::from},           {"--to", &CliOptions::to},
    {"--since", &CliOptions::since},
};

// An option without a value. Its presence sets the field to true and no spelling sets it back to
// false, so the order and repetition of flags do not matter.
struct FlagOption {
    std::string_view name;
    bool CliOptions::*field;
};

constexpr FlagOption FlagOptions[] = {
    {"--no-correction", &CliOptions::noCorrection}, {"--clock-only", &CliOptions::clockOnly},
    {"--sync", &CliOptions::sync},                  {"--no-ratios", &CliOptions::noRatios},
    {"--json", &CliOptions::json},                  {"--yes", &CliOptions::yes},
    {"--user-folder", &CliOptions::userFolder},     {"--csv", &CliOptions::csv},
    {"--since-last", &CliOptions::sinceLast},       {"--fill-gaps", &CliOptions::fillGaps},
};

template <typename Option, std::size_t N>
const Option* findOption(const Option (&options)[N], std::string_view name) {
    // Returns a pointer into the constant table, or null when the name is not there. The name must
    // not carry "=value".
    for (const Option& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

// A whole text that reads as a finite number above zero ("nan", "1e400", "2,5" do not).
bool finitePositive(std::string_view text) {
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each condition stops something else: the error code a number out of range or no number at
    // all, the end test trailing characters such as the ",5" of "2,5", isfinite the "nan" and
    // "inf" that from_chars accepts, and the last one zero and negative numbers.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
           value > 0.0;
}

// A whole text that reads as a signed 32-bit integer.
bool wholeInteger(std::string_view text) {
    // from_chars takes a minus sign but no plus sign, so "+5" would fail without this.
    if (text.starts_with('+')) text.remove_prefix(1);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // 2147483647 passes, while 2147483648 sets the error code and is refused.
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Characters of a UTF-8 text: every byte but the continuation bytes.
std::size_t characterCount(std::string_view text) {
    // Continuation bytes have 10 as their top two bits, which the mask 0xC0 isolates as 0x80. "Ж1"
    // is the bytes D0 96 31; 96 is skipped, so the count is 2.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Values the window would silently turn into something else are refused.
bool checkValues(const CliOptions& options, std::string& problem) {
    // The pairs hold pointers to the optionals, so *value asks whether the option was given and
    // **value is its text. An empty text counts as given and is refused.
    for (auto [value, name] : {std::pair{&options.kti, "--kti"}, std::pair{&options.ktu, "--ktu"}}) {
        if (*value && !finitePositive(**value)) {
            problem = std::string(name) + " must be a finite number above zero, not '" + **value + "'";
            return false;
        }
    }
    if (options.mk && !wholeInteger(*options.mk)) {
        problem = "--mk must be a whole number, not '" + *options.mk + "'";
        return false;
    }
    // The limit is in characters: two Cyrillic letters take four bytes in UTF-8 and still pass.
    if (options.modem && characterCount(*options.modem) > 2) {
        problem = "--modem takes at most two characters, not '" + *options.modem + "'";
        return false;
    }
    return true;
}

// The profile export of view: one format at a time, a separator only for the CSV.
bool checkProfileExport(const CliOptions& options, std::string& problem) {
    // history accepts both flags too, so this rule holds for it as well as for view.
    if (options.csv && options.json) {
        problem = "--csv and --json are two formats; give one";
        return false;
    }
    if (options.separator && !options.csv) {
        problem = "--separator is for --csv";
        return false;
    }
    // An empty separator is refused here as well, which reportView relies on when it takes the
    // first character of the text.
    if (options.separator && *options.separator != ";" && *options.separator != ",") {
        problem = "--separator must be ';' or ',', not '" + *options.separator + "'";
        return false;
    }
    return true;
}

// A whole text that reads as a number from low to high.
bool wholeInRange(std::string_view text, int32_t low, int32_t high, int32_t& value) {
    // value is written as soon as a number is read, before the range is tested: "46" against 1 to
    // 45 leaves 46 in it and returns false. Callers may use it only after true. A leading plus
    // sign or space is refused, as from_chars skips neither.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

// The numbers of the read's fields, within what the read brings them to before a poll:
// a depth of 1 to 45 days, the smallest deviation corrected 2 to 5 seconds, the largest
// correction at most 1200 seconds. The window would silently clamp anything else.
bool checkPollNumbers(const CliOptions& options, std::string& problem) {
    // One row for each option to check: where its text is, its bounds, both inclusive, and the
    // words for the message.
    struct Range {
        const std::optional<std::string>* value;
        std::string_view name;
        int32_t low;
        int32_t high;
        std::string_view unit;
    };
    for (const Range& range : {Range{&options.depth, "--depth", 1, 45, "days"},
                               Range{&options.minCorrection, "--min", 2, 5, "seconds"},
                               Range{&options.maxCorrection, "--max", 0, 1200, "seconds"}}) {
        // Needed only for the range test. The text itself is what is typed into the window's field
        // later.
        int32_t value = 0;
        if (*range.value && !wholeInRange(**range.value, range.low, range.high, value)) {
            problem = std::string(range.name) + " must be a whole number of " + std::string(range.unit) + " from " +
                      std::to_string(range.low) + " to " + std::to_string(range.high) + ", not '" + **range.value +
                      "'";
            return false;
        }
    }
    return true;
}

// --serials "N,N,..." into serial numbers above zero, --retries into 0..100.
bool parseBatchValues(CliOptions& options, std::string& problem) {
    if (options.serials) {
        std::string_view rest = *options.serials;
        while (true) {
            // Each turn takes the item before the next comma. In the last one comma is npos, and
            // substr then gives all that is left.
            std::size_t comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            int32_t serial = 0;
            auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), serial);
            // An empty item fails, so "12,,7" and "12," are refused as a whole and not read with a
            // gap. Zero and negative numbers fail on the last condition.
            if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
                serial <= 0) {
                problem = "--serials takes serial numbers separated by commas, not '" +
                          *options.serials + "'";
                return false;
            }
            // A serial number given twice is kept once, at its first place: "7,3,7" becomes 7, 3.
            if (std::find(options.serialList.begin(), options.serialList.end(), serial) ==
                options.serialList.end())
                options.serialList.push_back(serial);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (options.retries) {
        // Without --retries the count keeps the value that CliOptions starts with.
        if (!wholeInRange(*options.retries, 0, 100, options.retryCount)) {
            problem = "--retries must be a whole number from 0 to 100, not '" + *options.retries + "'";
            return false;
        }
    }
    return true;
}

// "2026-03-29" (or "20260329" when compact) as 20260329; none for anything else.
std::optional<int32_t> readDate(std::string_view text, bool compactToo = false) {
    int year = 0, month = 0, day = 0;
    std::string digits(text);
    // Eight characters are spread into the dashed form, "20260329" into "2026-03-29", so that one
    // set of checks serves both. Anything that is not a date still fails below.
    if (compactToo && digits.size() == 8) digits = digits.substr(0, 4) + '-' + digits.substr(4, 2) + '-' + digits.substr(6);
    // From here text views the local copy, which has to stay unchanged while the numbers are read.
    text = digits;
    // Fixes the layout first, so the offsets 0, 5 and 8 used below lie inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length, int& value) {
        auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
        // All characters of the field must be used, so "2026-3 -01" fails at the space.
        return error == std::errc() && end == text.data() + at + length;
    };
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
    // February has 29 days here; the leap year test below takes the 29th away again in common
    // years.
    constexpr int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it serves as an index into DaysIn. The lower bounds also stop a
    // field such as "-1", which from_chars reads as a number.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > DaysIn[month - 1]) return std::nullopt;
    // The Gregorian rule: 2024 and 2000 have a February 29, while 2026 (not divisible by 4) and
    // 2100 (divisible by 100 but not by 400) have none.
    if (month == 2 && day == 29 && (year % 4 != 0 || (year % 100 == 0 && year % 400 != 0))) return std::nullopt;
    // 2026, 3 and 29 give 20260000 + 300 + 29 = 20260329. Numbers of this form compare in the
    // order of their dates.
    return year * 10000 + month * 100 + day;
}

// The archive commands' words and dates.
bool parseArchiveValues(CliOptions& options, std::string& problem) {
    // Each row ties an option's text to the field for its parsed day; both are pointers, so the
    // assignment in the loop writes into options itself.
    for (auto [text, date, name] : {std::tuple{&options.from, &options.fromDay, "--from"},
                                    std::tuple{&options.to, &options.toDay, "--to"},
                                    std::tuple{&options.since, &options.sinceDay, "--since"}}) {
        if (!*text) continue;
        *date = readDate(**text);
        if (!*date) {
            problem = std::string(name) + " takes a date as YYYY-MM-DD, not '" + **text + "'";
            return false;
        }
    }
    if (options.fillGaps && options.sinceLast) {
        problem = "--fill-gaps reads as --since-last where it finds no gap; give one";
        return false;
    }
    // At least two words are needed, "import" and one path. The size is tested first, so
    // arguments[0] is read only when it exists.
    if (options.command == CliOptions::Command::Archive &&
        (options.arguments.size() < 2 || options.arguments[0] != "import")) {
        problem = "archive takes: import PATH...";
        return false;
    }
    if (options.command == CliOptions::Command::History) {
        // Any number of words other than one becomes an empty text, which the test below refuses
        // with the same message as a bad number.
        const std::string serial = options.arguments.size() == 1 ? options.arguments[0] : std::string();
        auto [end, error] = std::from_chars(serial.data(), serial.data() + serial.size(), options.historySerial);
        if (serial.empty() || error != std::errc() || end != serial.data() + serial.size() ||
            options.historySerial <= 0) {
            problem = "history takes one serial number";
            return false;
        }
    }
    return true;
}

// collection's DATE, "YYYY-MM-DD" or "YYYYMMDD", into a local date.
bool parseCollectionDate(CliOptions& options, std::string& problem) {
    // No DATE is not an error: runCollection then takes today.
    if (!options.date) return true;
    // Only here is the compact form allowed; --from, --to and --since take the dashed one alone.
    std::optional<int32_t> number = readDate(*options.date, true);
    if (!number) {
        problem = "DATE must be YYYY-MM-DD, not '" + *options.date + "'";
        return false;
    }
    BrokenTime date;
    // BrokenTime counts years from 1900 and months from 0. 20260329 gives 2026 - 1900 = 126, then
    // 202603 % 100 - 1 = 2 for March, and day 29.
    date.yearSince1900 = *number / 10000 - 1900;
    date.month = *number / 100 % 100 - 1;
    date.dayOfMonth = *number % 100;
    options.collectionDate = date;
    return true;
}

// --port: a port name, or a device checked as every device text is; --allowance-ms only
// with a device, whose allowance it is.
bool parseLineValues(CliOptions& options, std::string& problem) {
    // False both for a device and for no port at all, which is why the tests below look at
    // options.port as well.
    bool portName = options.port && oneOf(PortNames, *options.port);
    if (options.port && !portName) {
        if (DeviceTextFault fault = checkDeviceText(*options.port); fault != DeviceTextFault::None) {
            problem = "--port must be one of COM1, COM2, COM3, COM4, a device path or tcp:HOST:PORT, not '" +
                      *options.port + "': " + std::string(deviceTextFaultText(fault));
            return false;
        }
    }
    if (!options.allowance) return true;
    // Refused without a port and with a COMn name, since neither is a device given for this run.
    if (!options.port || portName) {
        problem = "--allowance-ms is for a --port given as a device path or tcp:HOST:PORT; COMn takes "
                  "COMn.allowance-ms of kvelt-ports.conf";
        return false;
    }
    const std::string& text = *options.allowance;
    // Unsigned, so from_chars does not accept a minus sign and "-5" fails as text. Zero is a valid
    // allowance.
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > MaxAllowanceMs) {
        problem = "--allowance-ms must be a whole number of milliseconds from 0 to " + std::to_string(MaxAllowanceMs) +
                  ", not '" + text + "'";
        return false;
    }
    options.allowanceMs = value;
    return true;
}

// The line, folders and clock options that only make sense one way.
bool checkChoices(const CliOptions& options, std::string& problem) {
    if (options.speed && !oneOf(Speeds, *options.speed)) {
        problem = "--speed must be one of 9600, 19200, 115200, not '" + *options.speed + "'";
        return false;
    }
    // An empty value can be given as "--work-folder=" or as an empty quoted argument; it counts as
    // given, so it has to be caught here.
    if (options.workFolder && options.workFolder->empty()) {
        problem = "--work-folder needs a folder";
        return false;
    }
    if (options.folder && options.folder->empty()) {
        problem = "--folder needs a folder";
        return false;
    }
    if (options.folder && options.userFolder) {
        problem = "--folder and --user-folder name two folders; give one";
        return false;
    }
    // This settles the conflict between the options themselves. Whether the stored settings allow
    // clock correction is known only with the window open, and operateWindow asks there.
    if (options.noCorrection && (options.clockOnly || options.sync)) {
        problem = "--clock-only and --sync need clock correction, which --no-correction turns off";
        return false;
    }
    return true;
}

// The argument at argv[i]: the exchange file, a flag, or an option with its value, given as
// "--name value" (argv[i + 1] is then taken too) or "--name=value". Run to go on.
ParseOutcome readArgument(const CliCommand& command, int argc, const char* const* argv, int& i,
                          CliOptions& options, std::string& problem) {
    std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return ParseOutcome::Help;
    if (argument == "--version") return ParseOutcome::Version;
    // A lone "-" counts as a word and not as an option. Commands that take arguments gather all
    // their words here, in order, and leave the checking to parseArchiveValues.
    if ((!argument.starts_with("-") || argument == "-") && command.takesArguments) {
        options.arguments.emplace_back(argument);
        return ParseOutcome::Run;
    }
    if (!argument.starts_with("-") || argument == "-") {
        // The first word is the date and a second one falls through to the error below. The text
        // is checked later, in parseCollectionDate.
        if (command.takesDate && !options.date) {
            options.date = std::string(argument);
            return ParseOutcome::Run;
        }
        // Also refuses a second file, so the first is never silently replaced.
        if (!command.takesFile || options.file) {
            problem = "unexpected argument '" + std::string(argument) + "'";
            return ParseOutcome::UsageError;
        }
        options.file = std::string(argument);
        return ParseOutcome::Run;
    }

    std::string_view name = argument;
    std::optional<std::string_view> inlineValue;
    // The split is at the first equals sign, so "--trace=a=b" gives the value "a=b", and "--port="
    // gives an empty value, which is not the same as none.
    if (std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
        name = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
    }
    // Both lookups depend on the command's own list, so an option that belongs to another command
    // gets the same message as a misspelt one.
    const ValueOption* value = command.accepts(name) ? findOption(ValueOptions, name) : nullptr;
    const FlagOption* flag = command.accepts(name) ? findOption(FlagOptions, name) : nullptr;
    if (value == nullptr && flag == nullptr) {
        problem = "unknown option '" + std::string(name) + "' for " + std::string(command.name);
        return ParseOutcome::UsageError;
    }
    if (flag != nullptr) {
        if (inlineValue) {
            problem = "option '" + std::string(name) + "' takes no value";
            return ParseOutcome::UsageError;
        }
        options.*(flag->field) = true;
        return ParseOutcome::Run;
    }
    if (!inlineValue) {
        // argc is the length of the gathered list, not of the program's own command line.
        if (i + 1 >= argc) {
            problem = "option '" + std::string(name) + "' needs a value";
            return ParseOutcome::UsageError;
        }
        // The next word is taken whatever it looks like, and i moves on so that the caller does
        // not read it again. "--depth --json" makes "--json" the depth, which checkPollNumbers
        // then refuses.
        inlineValue = argv[++i];
    }
    // An option given twice keeps its last value.
    options.*(value->field) = std::string(*inlineValue);
    return ParseOutcome::Run;
}

}  // namespace

std::string_view cliUsageText() { return UsageText; }

ParseOutcome parseCliOptions(int argc, const char* const* argv, CliOptions& options,
                             std::string& problem) {
    // Starts from the defaults, so nothing of an earlier parse in the same object remains.
    options = CliOptions{};
    // The command is the first word that is neither an option nor an option's value, so
    // options may stand before it as well as after.
    std::vector<const char*> rest;
    std::optional<std::string_view> name;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Once the command is known every argument passes this test, so "read --port --help" shows
        // the help. The bare word "help" counts only where the command would stand; later it may
        // be a file or another argument.
        if (argument == "--help" || argument == "-h" || (!name && argument == "help")) return ParseOutcome::Help;
        if (argument == "--version") return ParseOutcome::Version;
        // After the command word everything is gathered unread, since only readArgument knows what
        // the command accepts.
        if (name || (argument.starts_with("-") && argument != "-")) {
            rest.push_back(argv[i]);
            // Before the command a value has to be carried along with its option, or "--port COM2
            // read" would take COM2 for the command. "--port=COM2" is not found in the table under
            // that whole text, so no further word is taken for it.
            if (!name && findOption(ValueOptions, argument) != nullptr && i + 1 < argc) rest.push_back(argv[++i]);
            continue;
        }
        name = argument;
    }
    if (!name) {
        problem = "no command given";
        return ParseOutcome::UsageError;
    }
    const CliCommand* command = findCliCommand(*name);
    if (command == nullptr) {
        problem = "unknown command '" + std::string(*name) + "'";
        return ParseOutcome::UsageError;
    }
    options.command = command->command;

    // The list holds neither the program's name nor the command, so reading starts at 0.
    const int count = static_cast<int>(rest.size());
    for (int i = 0; i < count; ++i) {
        // i goes by reference, as readArgument steps over a value that stands in a word of its
        // own.
        ParseOutcome outcome = readArgument(*command, count, rest.data(), i, options, problem);
        if (outcome != ParseOutcome::Run) return outcome;
    }
    if (command->takesFile && !options.file) {
        problem = std::string(*name) + " needs the exchange file to work on";
        return ParseOutcome::UsageError;
    }
    // Every check runs for every command and passes over options that were not given. The chain
    // stops at the first failure, so problem tells of that one alone.
    bool valid = checkValues(options, problem) && checkPollNumbers(options, problem) &&
                 checkProfileExport(options, problem) &&
                 parseBatchValues(options, problem) && parseLineValues(options, problem) &&
                 parseCollectionDate(options, problem) && checkChoices(options, problem) &&
                 parseArchiveValues(options, problem);
    return valid ? ParseOutcome::Run : ParseOutcome::UsageError;
}

}  // namespace kvelt
