/*
 * Draws a load profile into a PNG file from the command line, without showing a window.
 * runChartCommand checks the arguments first, then fills one LoadProfile either from the archive
 * or from an exchange file, and both ways end in the same rendering and saving. Errors go to
 * standard error through fail, whose status becomes the exit code. Without --chart it returns
 * nothing and leaves the run to its caller.
 */
#include "ui/qt/chart_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QRegularExpression>

#include "common/clock.h"
#include "common/file_ops.h"
#include "poll/workspace.h"
#include "ui/exchange_viewer.h"
#include "ui/headless_controls.h"
#include "files/exchange_profile.h"
#include "files/folders.h"
#include "ui/archive_history.h"
#include "ui/archive_lookup.h"
#include "ui/qt/application.h"
#include "ui/qt/date_numbers.h"
#include "ui/qt/kvelt_options.h"
#include "ui/qt/profile_chart.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

// This status means the command line was refused before anything was read; Failed means the
// arguments were accepted but the data or the picture could not be had.
constexpr int UsageError = 64;
constexpr int Failed = 1;
// The smallest picture whose axis labels and legend stay legible, and the largest drawn in
// a few seconds and a few hundred megabytes (an 8K screen).
constexpr QSize MinChartSize(320, 200);
constexpr QSize MaxChartSize(7680, 4320);

// Looks at the raw arguments, since no QApplication exists yet. The comparison of 8 characters
// covers "--chart=" with its equals sign, so "--charts" does not count.
bool chartAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--chart") == 0 || std::strncmp(argv[i], "--chart=", 8) == 0) return true;
    return false;
}

int fail(const QString& text, int status) {
    std::fprintf(stderr, "kvelt: %s\n", text.toUtf8().constData());
    return status;
}

// The arguments with an empty file after a --chart that names none (--chart --serial N),
// so that the parser never takes the next option for the file.
QStringList withChartFile(QStringList arguments) {
    // The size is read anew on each pass because the list may grow. "--chart --serial 5" becomes
    // "--chart", "", "--serial", "5", and a final "--chart" gets the empty text after it. A file
    // whose name begins with "--" therefore has to be given as --chart=FILE.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == QStringLiteral("--chart") &&
            (i + 1 == arguments.size() || arguments[i + 1].startsWith(QStringLiteral("--"))))
            arguments.insert(i + 1, QString());
    return arguments;
}

// "2026-03-29" as 20260329; none when no such date.
std::optional<int32_t> dateNumber(const QString& text) {
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A well-formed text can still name no day: 2026-02-30 ends here.
    if (!date.isValid()) return std::nullopt;
    return dateNumberOf(date);
}

// The meter's archived intervals from..to as a load profile, from the archive of the
// folder the program starts in, which a chart only looks at. 0 when some were found, else
// the exit status.
int archivedProfile(Workspace& workspace, int32_t serial, int32_t fromDay, int32_t toDay, bool withRatios,
                    LoadProfile& profile) {
    std::string path = archivePathOf(workspace);
    HistoryLookup lookup = lookUpHistory(path, serial, {fromDay, toDay});
    // Only Found goes on past the switch; the other cases return with the profile untouched. A
    // status without a case of its own is reported with the lookup's detail.
    switch (lookup.status) {
        case LookupStatus::Found: break;
        case LookupStatus::NoArchive: return fail(QStringLiteral("no archive ") + QString::fromStdString(path), Failed);
        case LookupStatus::NothingFound:
            return fail(QStringLiteral("the archive holds nothing of meter %1 on those days").arg(serial), Failed);
        case LookupStatus::BadRange: return fail(QStringLiteral("--from is after --to"), Failed);
        default: return fail(QStringLiteral("archive not read: ") + QString::fromStdString(lookup.detail), Failed);
    }
    profile = historyProfile(serial, lookup.intervals, withRatios);
    return 0;
}

}  // namespace

std::optional<int> runChartCommand(int argc, char** argv) {
    if (!chartAsked(argc, argv)) return std::nullopt;
    // Nothing is shown: without a display the picture is drawn all the same.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt picks its platform while this object is constructed, so the variable above has to be set
    // before it.
    QApplication application(argc, argv);
    prepareWindowApplication();

    QCommandLineParser parser;
    parser.addOptions(chartOptions());
    const QString chart = QStringLiteral("chart"), png = QStringLiteral("png"), size = QStringLiteral("size"),
                  noRatios = QStringLiteral("no-ratios"), serial = QStringLiteral("serial"), from = QStringLiteral("from"),
                  to = QStringLiteral("to");
    // application.arguments() no longer holds the options Qt takes for itself, such as -platform,
    // so the parser does not refuse them as unknown.
    if (!parser.parse(withChartFile(application.arguments()))) return fail(parser.errorText(), UsageError);
    bool fromArchive = parser.isSet(serial);
    // The two sides are equal in just the wrong cases: a serial number together with a file (true
    // and true), or neither of them (false and false).
    if (fromArchive == !parser.value(chart).isEmpty())
        return fail(QStringLiteral("--chart takes a FILE or --serial N, one of them"), UsageError);
    if (!fromArchive && (parser.isSet(from) || parser.isSet(to)))
        return fail(QStringLiteral("--from and --to are for --serial"), UsageError);
    bool serialRead = false;
    // Without --serial this gives 0 and serialRead stays false, which the check below ignores. A
    // number too large for an int, such as 4000000000, also leaves it false and is refused.
    int32_t serialNumber = parser.value(serial).toInt(&serialRead);
    if (fromArchive && (!serialRead || serialNumber <= 0))
        return fail(QStringLiteral("--serial takes a serial number"), UsageError);
    // An end that is not given becomes 0 or 99991231, so the range is open on that side. An empty
    // optional is then left to mean one thing, a date that could not be read.
    std::optional<int32_t> fromDay = parser.isSet(from) ? dateNumber(parser.value(from)) : std::optional<int32_t>(0);
    std::optional<int32_t> toDay = parser.isSet(to) ? dateNumber(parser.value(to)) : std::optional<int32_t>(99991231);
    if (!fromDay || !toDay) return fail(QStringLiteral("--from and --to take a date as YYYY-MM-DD"), UsageError);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument ") + parser.positionalArguments().front(), UsageError);
    if (!parser.isSet(png)) return fail(QStringLiteral("--chart needs --png OUT.png"), UsageError);
    // At most nine digits a side keep the numbers within an int, so toInt below cannot overflow:
    // 999999999 still fits.
    QRegularExpressionMatch wxh =
        QRegularExpression(QStringLiteral("^([0-9]{1,9})x([0-9]{1,9})$")).match(parser.value(size));
    if (!wxh.hasMatch()) return fail(QStringLiteral("--size wants WxH, for example 1200x600"), UsageError);
    QSize pixels(wxh.captured(1).toInt(), wxh.captured(2).toInt());
    // Each side has its own limits: 320x200 passes, while 300x4000 is refused for its width alone.
    if (pixels.width() < MinChartSize.width() || pixels.height() < MinChartSize.height() ||
        pixels.width() > MaxChartSize.width() || pixels.height() > MaxChartSize.height())
        return fail(QStringLiteral("--size %1: from %2x%3 to %4x%5 pixels expected")
                        .arg(parser.value(size))
                        .arg(MinChartSize.width())
                        .arg(MinChartSize.height())
                        .arg(MaxChartSize.width())
                        .arg(MaxChartSize.height()),
                    UsageError);

    // The clock and the files are declared before the workspace built on them, so they are
    // destroyed after it.
    Clock clock;
    PosixFileOps files;
    auto workspace = std::make_unique<Workspace>(clock, files);
    LoadProfile profile;
    if (fromArchive) {
        // A status other than 0 has already been reported by fail and only needs to be returned.
        if (int status = archivedProfile(*workspace, serialNumber, *fromDay, *toDay, !parser.isSet(noRatios), profile))
            return status;
    } else {
        // The file goes into the buffer as "Просмотр" puts it there.
        HeadlessControls controls;
        // The file name must be set before the viewer runs, because no operator is there to answer
        // its question. Its messages are collected in the same object, and the first one becomes
        // the error text.
        controls.setFileAnswer(parser.value(chart).toStdString());
        if (!viewExchangeFile(*workspace, controls).viewed())
            return fail(toQString(controls.messages().empty() ? std::string() : controls.messages().front()), Failed);
        // Reads the buffer that viewExchangeFile has just filled, so it cannot come earlier. A
        // file can be viewed and still hold no profile that is recognised.
        if (readLoadProfile(workspace->profile, clock, !parser.isSet(noRatios), profile) != ProfileReadStatus::Read)
            return fail(QStringLiteral("the load profile of ") + parser.value(chart) +
                            QStringLiteral(" is not recognised"),
                        Failed);
    }
    QImage image = renderProfileChart(profile, profileChartTitle(profile), pixels);
    // The format is named, so the output file need not end in .png.
    if (!image.save(parser.value(png), "PNG"))
        return fail(QStringLiteral("cannot write ") + parser.value(png), Failed);
    return 0;
}

}  // namespace kvelt
