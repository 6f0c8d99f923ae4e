#include "ui/qt/window_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

namespace kvelt {

namespace {

constexpr std::string_view UsageText =
    "Usage:\n"
    "  kvelt [--folder DIR | --user-folder]\n"
    "  kvelt --help | --version\n"
    "\n"
    "Opens the window for polling the meters on a serial line. Works in the current\n"
    "folder: the settings kvelt.ini and the meter register kvebaza.kvb are read and\n"
    "written there. --folder DIR works in DIR instead, --user-folder in\n"
    "$XDG_DATA_HOME/kvelt (~/.local/share/kvelt), as the menu entry starts it; the\n"
    "folder is made when missing. COMn opens the device named by the environment\n"
    "variable KVELT_COMn, else /dev/ttyS(n-1).\n"
    "\n"
    "Exit status: 0 the window was closed; 64 a usage error; 69 no display to open the\n"
    "window on; 73 the folder of --folder or --user-folder could not be made or entered.\n";

}  // namespace

std::string_view windowUsageText() { return UsageText; }

WindowCommandLine parseWindowCommandLine(const QStringList& arguments, bool qtOptionsPossible) {
    QCommandLineParser parser;
    // "-platform" is one option, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption userFolder(QStringLiteral("user-folder"));
    parser.addOptions({help, version, folder, userFolder});

    WindowCommandLine result;
    bool parsed = parser.parse(arguments);
    if (parser.isSet(help)) {
        result.outcome = WindowCommandLine::Outcome::Help;
        return result;
    }
    if (parser.isSet(version)) {
        result.outcome = WindowCommandLine::Outcome::Version;
        return result;
    }
    if (qtOptionsPossible && !parser.unknownOptionNames().isEmpty()) return result;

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
    QString platforms = QString::fromLocal8Bit(environment("QT_QPA_PLATFORM"));
    bool displayArgument = false;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("-platform")) platforms = arguments[i + 1];
        if (arguments[i] == QStringLiteral("-display")) displayArgument = true;
    }
    const bool x11 = displayArgument || given("DISPLAY");
    const bool wayland = given("WAYLAND_DISPLAY");
    if (platforms.isEmpty()) {
        if (x11 || wayland) return std::nullopt;
        return std::string("no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // Qt tries the platforms of a list in turn ("wayland;xcb"); one that can start is enough.
    for (QString platform : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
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
