#include "ui/qt/chart_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QRegularExpression>

#include "common/clock.h"
#include "common/file_ops.h"
#include "poll/workspace.h"
#include "ui/exchange_viewer.h"
#include "ui/headless_controls.h"
#include "files/exchange_profile.h"
#include "ui/qt/application.h"
#include "ui/qt/profile_chart.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

constexpr int UsageError = 64;
constexpr int Failed = 1;
// The smallest picture whose axis labels and legend stay legible, and the largest drawn in
// a few seconds and a few hundred megabytes (an 8K screen).
constexpr QSize MinChartSize(320, 200);
constexpr QSize MaxChartSize(7680, 4320);

bool chartAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--chart") == 0 || std::strncmp(argv[i], "--chart=", 8) == 0) return true;
    return false;
}

int fail(const QString& text, int status) {
    std::fprintf(stderr, "kvelt: %s\n", text.toUtf8().constData());
    return status;
}

}  // namespace

std::optional<int> runChartCommand(int argc, char** argv) {
    if (!chartAsked(argc, argv)) return std::nullopt;
    // Nothing is shown: without a display the picture is drawn all the same.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    prepareWindowApplication();

    QCommandLineParser parser;
    QCommandLineOption chart(QStringLiteral("chart"), QStringLiteral("Exchange file whose load profile is drawn."),
                             QStringLiteral("FILE"));
    QCommandLineOption png(QStringLiteral("png"), QStringLiteral("PNG picture to write."), QStringLiteral("OUT.png"));
    QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Picture size in pixels (default 1200x600)."),
                            QStringLiteral("WxH"), QStringLiteral("1200x600"));
    QCommandLineOption noRatios(QStringLiteral("no-ratios"), QStringLiteral("Values as stored, without KTI x KTU."));
    parser.addOptions({chart, png, size, noRatios});
    if (!parser.parse(application.arguments())) return fail(parser.errorText(), UsageError);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument ") + parser.positionalArguments().front(), UsageError);
    if (!parser.isSet(png)) return fail(QStringLiteral("--chart needs --png OUT.png"), UsageError);
    QRegularExpressionMatch wxh =
        QRegularExpression(QStringLiteral("^([0-9]{1,9})x([0-9]{1,9})$")).match(parser.value(size));
    if (!wxh.hasMatch()) return fail(QStringLiteral("--size wants WxH, for example 1200x600"), UsageError);
    QSize pixels(wxh.captured(1).toInt(), wxh.captured(2).toInt());
    if (pixels.width() < MinChartSize.width() || pixels.height() < MinChartSize.height() ||
        pixels.width() > MaxChartSize.width() || pixels.height() > MaxChartSize.height())
        return fail(QStringLiteral("--size %1: from %2x%3 to %4x%5 pixels expected")
                        .arg(parser.value(size))
                        .arg(MinChartSize.width())
                        .arg(MinChartSize.height())
                        .arg(MaxChartSize.width())
                        .arg(MaxChartSize.height()),
                    UsageError);

    // The file goes into the buffer as "Просмотр" puts it there.
    Clock clock;
    PosixFileOps files;
    auto workspace = std::make_unique<Workspace>(clock, files);
    HeadlessControls controls;
    controls.setFileAnswer(parser.value(chart).toStdString());
    if (!viewExchangeFile(*workspace, controls).viewed())
        return fail(toQString(controls.messages().empty() ? std::string() : controls.messages().front()), Failed);

    LoadProfile profile;
    if (readLoadProfile(workspace->profile, clock, !parser.isSet(noRatios), profile) != ProfileReadStatus::Read)
        return fail(QStringLiteral("the load profile of ") + parser.value(chart) + QStringLiteral(" is not recognised"),
                    Failed);
    QImage image = renderProfileChart(profile, profileChartTitle(profile), pixels);
    if (!image.save(parser.value(png), "PNG"))
        return fail(QStringLiteral("cannot write ") + parser.value(png), Failed);
    return 0;
}

}  // namespace kvelt
