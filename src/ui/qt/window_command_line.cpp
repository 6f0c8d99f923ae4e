/*
 * Turns the window program's arguments into an action or a complaint, and foretells whether a
 * window can appear. One command line may be parsed twice: with qtOptionsPossible while Qt's own
 * options are still in it, then on what Qt leaves, so a Run from the first pass may be
 * provisional. Nothing here prints or exits; the caller acts on the returned values and hands in
 * the environment reader the display check asks.
 */
#include "ui/qt/window_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

#include "ui/qt/kvelt_options.h"

namespace kvelt {

namespace {

constexpr std::string_view UsageText =
    "Usage:\n"
    "  kvelt [--folder DIR | --user-folder]\n"
    "  kvelt --chart FILE --png OUT.png [--size WxH] [--no-ratios]\n"
    "  kvelt --chart --serial N [--from YYYY-MM-DD] [--to YYYY-MM-DD] --png OUT.png\n"
    "        [--size WxH] [--no-ratios]\n"
    "  kvelt --help | --version\n"
    "\n"
    "Opens the window for polling the meters on a serial line. Works in the current\n"
    "folder: the settings kvelt.ini and the meter register kvebaza.kvb are read and\n"
    "written there. --folder DIR works in DIR instead, --user-folder in\n"
    "$XDG_DATA_HOME/kvelt (~/.local/share/kvelt), as the menu entry starts it; the\n"
    "folder is made when missing.\n"
    "COMn opens the device named by the environment variable KVELT_COMn, else\n"
    "COMn= in kvelt-ports.conf (beside kvelt.ini), else the n-th USB adapter of\n"
    "/dev/serial/by-id, else /dev/ttyS(n-1); a device may be tcp:HOST:PORT (a serial\n"
    "server). KVELT_TRACE=FILE appends every byte of the line with its time to FILE.\n"
    "\n"
    "--chart draws the load profile chart of an exchange file, or with --serial N the\n"
    "meter's history from kvelt-archive.sqlite of the current folder (--from and --to\n"
    "bound its days), into the PNG picture --png names, without a window: --size from\n"
    "320x200 to 7680x4320 (1200x600 unless given), with KTI x KTU unless --no-ratios.\n"
    "\n"
    "Exit status: 0 the window was closed or the picture written; 1 the chart's file\n"
    "refused, nothing archived or the picture not written; 64 a usage error; 69 no\n"
    "display to open the window on; 73 the folder of --folder or --user-folder could\n"
    "not be made or entered.\n";

}  // namespace

std::string_view windowUsageText() { return UsageText; }

WindowCommandLine parseWindowCommandLine(const QStringList& arguments, bool qtOptionsPossible) {
    QCommandLineParser parser;
    // "-platform" is one option, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(windowOptions());
    const QString help = QStringLiteral("help"), version = QStringLiteral("version"), folder = QStringLiteral("folder"),
                  userFolder = QStringLiteral("user-folder");

    WindowCommandLine result;
    bool parsed = parser.parse(arguments);
    // Asked before parsed is looked at, so help is given even beside a mistake: "--help --nosuch"
    // yields Help. It also wins over --version.
    if (parser.isSet(help)) {
        result.outcome = WindowCommandLine::Outcome::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = WindowCommandLine::Outcome::Version;
        return result;
    }
    // This Run carries no folder even when one was given: "--folder d -style fusion" leaves both
    // folder fields at their defaults. Without this return, "-style" would be refused as an
    // unknown option.
    if (qtOptionsPossible && !parser.unknownOptionNames().isEmpty()) return result;

    // The first problem found is the one told. A final "--folder" without a value fails the parse
    // itself; "--folder=" parses with an empty value and is caught by the last test.
    if (!parsed) {
        result.problem = parser.errorText().toStdString();
    } else if (!parser.positionalArguments().isEmpty()) {
        result.problem = "unexpected argument '" + parser.positionalArguments().first().toStdString() + "'";
    } else if (parser.isSet(folder) && parser.isSet(userFolder)) {
        result.problem = "--folder and --user-folder name two folders; give one";
    } else if (parser.isSet(folder) && parser.value(folder).isEmpty()) {
        result.problem = "--folder needs a folder";
    }
    if (!result.problem.empty()) {
        result.outcome = WindowCommandLine::Outcome::UsageError;
        return result;
    }
    // Paths stay in the file system's encoding.
    if (parser.isSet(folder)) result.folder = QFile::encodeName(parser.value(folder)).toStdString();
    result.userFolder = parser.isSet(userFolder);
    return result;
}

std::optional<std::string> missingDisplay(const QStringList& arguments,
                                          const std::function<const char*(const char*)>& environment) {
    auto given = [&](const char* name) {
        const char* value = environment(name);
        return value != nullptr && *value != '\0';
    };
    // An unset variable comes as null, which fromLocal8Bit turns into an empty string.
    QString platforms = QString::fromLocal8Bit(environment("QT_QPA_PLATFORM"));
    bool displayArgument = false;
    // Skips the program's name and stops one short of the end, since either option counts only
    // with a value after it. The last -platform wins, over the variable too.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("-platform")) platforms = arguments[i + 1];
        if (arguments[i] == QStringLiteral("-display")) displayArgument = true;
    }
    // -display names an X server, so it stands in for DISPLAY but not for WAYLAND_DISPLAY.
    const bool x11 = displayArgument || given("DISPLAY");
    const bool wayland = given("WAYLAND_DISPLAY");
    if (platforms.isEmpty()) {
        if (x11 || wayland) return std::nullopt;
        return std::string("no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // Qt tries the platforms of a list in turn ("wayland;xcb"); one that can start is enough.
    for (QString platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Drops a platform's parameters, so "xcb:name=value" is compared as "xcb". With only
        // DISPLAY set, "wayland;xcb" fails on its first name and passes on its second.
        platform = platform.section(QLatin1Char(':'), 0, 0);
        bool usable = platform == QStringLiteral("xcb")           ? x11
                      : platform.startsWith(QStringLiteral("wayland")) ? wayland
                                                                       : true;
        if (usable) return std::nullopt;
    }
    return "no display to open the window on for the platform " + platforms.toStdString() +
           ": neither DISPLAY nor WAYLAND_DISPLAY is set";
}

}  // namespace kvelt
