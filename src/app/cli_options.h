#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/broken_time.h"

namespace kvelt {

// What kvelt-cli was asked to do. Texts are as given on the command line (UTF-8); an option
// left out keeps what the window shows.
struct CliOptions {
    // One entry each in the command table (cli_commands.h), which names them.
    enum class Command { Read, Scan, View, Rewrite, Register, Ports, ReadAll, Collection, Archive, History, Gaps };

    Command command = Command::Read;
    std::optional<std::string> file;   // the exchange file of view and rewrite
    // "COM1".."COM4" chooses the window's port; a device path or "tcp:HOST:PORT" is used
    // for this run only, whatever COMn the window has chosen, and never stored.
    std::optional<std::string> port;
    // The allowance of a --port device for this run (see deliveryAllowanceMs); none: the
    // line's own.
    std::optional<std::string> allowance;
    std::optional<uint32_t> allowanceMs;  // allowance, parsed
    std::optional<std::string> trace;  // file for the byte trace of the line
    std::optional<std::string> speed;  // "9600", "19200", "115200"
    std::optional<std::string> modem;
    std::optional<std::string> serial;
    std::optional<std::string> depth;
    std::optional<std::string> kti;
    std::optional<std::string> ktu;
    std::optional<std::string> mk;
    std::optional<std::string> minCorrection;
    std::optional<std::string> maxCorrection;
    std::optional<std::string> workFolder;
    // The folder to work in (kvelt.ini, kvebaza.kvb) instead of the current one; made when
    // missing. userFolder asks for the user's own folder, the one the menu's window uses.
    std::optional<std::string> folder;
    bool userFolder = false;
    bool noCorrection = false;
    bool clockOnly = false;
    bool sync = false;
    bool noRatios = false;
    bool json = false;
    bool yes = false;
    // view: the load profile as CSV instead of the header and readings, fields joined by
    // separator (";" unless --separator says ",").
    bool csv = false;
    std::optional<std::string> separator;

    // read-all: the meters to read (empty: the whole register), the depth from each meter's
    // last read, and how many more times the meters that failed are read at the end.
    std::optional<std::string> serials;  // "N,N,..." as given
    std::optional<std::string> retries;
    bool sinceLast = false;
    std::vector<int32_t> serialList;     // serials, parsed
    int retryCount = 1;                  // retries, parsed

    // collection: the day, "YYYY-MM-DD" or "YYYYMMDD" as given (today when left out), and
    // the same as a local date (hour 0).
    std::optional<std::string> date;
    std::optional<BrokenTime> collectionDate;

    // read-all: per meter from the oldest day the archive lacks in the last 45 days.
    bool fillGaps = false;

    // archive import PATH..., history SERIAL: the words after the command.
    std::vector<std::string> arguments;
    // history and gaps: local dates "YYYY-MM-DD" as given, and as yyyymmdd.
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string> since;
    std::optional<int32_t> fromDay;
    std::optional<int32_t> toDay;
    std::optional<int32_t> sinceDay;
    int32_t historySerial = 0;
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Reads argv[1..argc): the command by its entry in the command table, then the options
// that entry accepts. On a usage error, problem says what is wrong.
ParseOutcome parseCliOptions(int argc, const char* const* argv, CliOptions& options,
                             std::string& problem);

std::string_view cliUsageText();

// Exit statuses besides 0 and the poll's result codes.
inline constexpr int ExitStoppedByMessage = 100;
// The work was done but settings or register not saved; or kvelt.ini could not be read and
// a command that works from it was not run.
inline constexpr int ExitNotSaved = 102;
inline constexpr int ExitUsage = 64;
// The folder of --folder or --user-folder could not be made or entered.
inline constexpr int ExitFolderUnusable = 73;

}  // namespace kvelt
