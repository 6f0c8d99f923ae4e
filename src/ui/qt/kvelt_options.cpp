/*
 * Builds the option lists for the program's two command-line parsers, as new objects on each call.
 * The long names are the keys the parsers look up, so a renamed option must be renamed there too.
 */
#include "ui/qt/kvelt_options.h"

namespace kvelt {

// Only folder has a value name and therefore takes an argument; the others are plain switches. The
// short h and the long help are two names of one option.
QList<QCommandLineOption> windowOptions() {
    return {
        QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
        QCommandLineOption(QStringLiteral("version")),
        QCommandLineOption(QStringLiteral("folder"), QString(), QStringLiteral("DIR")),
        QCommandLineOption(QStringLiteral("user-folder")),
    };
}

// Only size has a default, which its help text repeats, so both must change together. The other
// options with a value read as empty when absent, and no-ratios is a switch.
QList<QCommandLineOption> chartOptions() {
    return {
        QCommandLineOption(QStringLiteral("chart"), QStringLiteral("Exchange file whose load profile is drawn."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("png"), QStringLiteral("PNG picture to write."), QStringLiteral("OUT.png")),
        QCommandLineOption(QStringLiteral("size"), QStringLiteral("Picture size in pixels (default 1200x600)."),
                           QStringLiteral("WxH"), QStringLiteral("1200x600")),
        QCommandLineOption(QStringLiteral("no-ratios"), QStringLiteral("Values as stored, without KTI x KTU.")),
        QCommandLineOption(QStringLiteral("serial"), QStringLiteral("Meter whose archived history is drawn."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("from"), QStringLiteral("First day of the history."),
                           QStringLiteral("YYYY-MM-DD")),
        QCommandLineOption(QStringLiteral("to"), QStringLiteral("Last day of the history."),
                           QStringLiteral("YYYY-MM-DD")),
    };
}

}  // namespace kvelt
