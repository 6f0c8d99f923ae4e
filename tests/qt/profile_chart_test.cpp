// The load profile chart of a file made by a read on the virtual line: its series from the
// chart's own model, the window that opens it, and kvelt --chart.

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolTip>

#include "archive/exchange_archiving.h"
#include "archive/readings_archive.h"
#include "common/little_endian.h"
#include "ui/archive_history.h"
#include "files/exchange_profile.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/profile_chart.h"
#include "ui/qt/profile_window.h"
#include "ui/qt/qt_controls.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

constexpr qint64 HalfHourMs = 1800 * 1000;

qint64 msAt(int32_t moment) { return qint64{moment} * 1000; }

class ProfileChartTest : public SeasonsFileTest {
protected:
    void SetUp() override {
        SeasonsFileTest::SetUp();
        file = readAndView();
        ASSERT_EQ(readLoadProfile(ws.profile, clock, false, profile), ProfileReadStatus::Read);
    }

    // The points each channel should show: every record's moment and value, blanks left out.
    std::vector<QPointF> expectedPoints(int channel, double factor) const {
        std::vector<QPointF> points;
        std::size_t offset = ExchangeImage::HeaderSize;
        for (const SeasonsDay& day : seasonsDays()) {
            offset += 7;
            for (int i = 0; i < day.records; ++i, offset += 16) {
                float stored = getFloat(file.data() + offset + 4 * channel);
                if (stored != -1.0f)
                    points.emplace_back(static_cast<double>(msAt(day.midnight + (i + 1) * 1800)),
                                        factor * stored);
            }
        }
        return points;
    }

    static std::vector<QPointF> allPoints(const ProfileChartView& view, int channel) {
        const QList<QPointF> points = view.series(channel)->points();
        return {points.begin(), points.end()};
    }

    std::vector<uint8_t> file;
    LoadProfile profile;
};

TEST_F(ProfileChartTest, SeriesHoldEveryValueAtItsMomentWithGapsForBlanksAndTheSeasonalDaysInPlace) {
    ProfileChartView view(profile, profileChartTitle(profile));
    QImage picture = renderProfileChart(profile, profileChartTitle(profile), QSize(800, 400));
    EXPECT_EQ(picture.size(), QSize(800, 400));

    const int32_t blankSlot = seasonsDays()[1].midnight + 1800;  // 2026-03-30 00:30, all four blank
    const int32_t blankField = blankSlot + 1800;                 // 01:00, active exported blank
    for (int channel = 0; channel < ProfileChannelCount; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(allPoints(view, channel), expectedPoints(channel, 1.0));
        // A run ends before every blank: the first run stops at the blank slot. The runs
        // follow each other through every point of the series.
        const std::vector<PointRun>& runs = view.runs(channel);
        const QLineSeries& series = *view.series(channel);
        ASSERT_GE(runs.size(), 2u);
        int next = 0;
        for (const PointRun& run : runs) {
            EXPECT_EQ(run.first, next);
            next += run.count;
        }
        EXPECT_EQ(next, series.count());
        EXPECT_EQ(series.at(runs[0].count - 1).x(), static_cast<double>(msAt(blankSlot) - HalfHourMs));
        qint64 resumes = channel == ActiveExported ? msAt(blankField) + HalfHourMs : msAt(blankField);
        EXPECT_EQ(series.at(runs[1].first).x(), static_cast<double>(resumes));
        for (const QPointF& point : allPoints(view, channel)) EXPECT_NE(point.x(), static_cast<double>(msAt(blankSlot)));
        // The meter's current day is over at 10:00: nothing after that.
        EXPECT_EQ(series.points().back().x(), static_cast<double>(msAt(seasonsDays()[3].midnight + 20 * 1800)));
    }

    // Day boundaries at the local midnights; the day with 46 half-hours takes 23 hours, the
    // one with 50 takes 25, and their points fill them.
    std::vector<qint64> midnights;
    for (const SeasonsDay& day : seasonsDays()) midnights.push_back(msAt(day.midnight));
    midnights.push_back(msAt(utcSeconds(2026, 4, 1, 21)));
    EXPECT_EQ(view.dayBoundaries(), midnights);
    EXPECT_EQ(midnights[1] - midnights[0], 23 * 3600 * qint64{1000});
    EXPECT_EQ(midnights[3] - midnights[2], 25 * 3600 * qint64{1000});
    std::vector<QPointF> active = allPoints(view, ActiveImported);
    auto within = [&](int day) {
        return std::count_if(active.begin(), active.end(), [&](const QPointF& p) {
            return p.x() > midnights[static_cast<std::size_t>(day)] &&
                   p.x() <= midnights[static_cast<std::size_t>(day) + 1];
        });
    };
    EXPECT_EQ(within(0), 46);
    EXPECT_EQ(within(2), 50);

    // The tooltip of the point after the clock went back.
    QPointF repeated = active[46 + 47 + 5];
    EXPECT_TRUE(view.pointText(ActiveImported, repeated).startsWith("2026-03-31T02:00:00+03:00\n"))
        << view.pointText(ActiveImported, repeated).toStdString();
}

// Hovering over a drawn line shows the tooltip of its nearest value; the gap of a blank and a
// hidden channel show none.
TEST_F(ProfileChartTest, HoveringALineShowsItsValuesTooltip) {
    ProfileChartView view(profile, profileChartTitle(profile));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1200, 600);
    view.show();
    for (int channel : {ActiveExported, ReactiveImported, ReactiveExported}) view.setChannelVisible(channel, false);
    // 2026-03-30 from 23:00 the day before to 05:00: the blank at 00:30 makes the only gap.
    const qint64 midnight = msAt(seasonsDays()[1].midnight);
    view.chart()->axes(Qt::Horizontal).front()->setRange(static_cast<double>(midnight - 2 * HalfHourMs),
                                                        static_cast<double>(midnight + 10 * HalfHourMs));
    QCoreApplication::processEvents();

    const QLineSeries& active = *view.series(ActiveImported);
    auto inView = [&](const QPointF& value) {
        return QPointF(view.mapFromScene(view.chart()->mapToScene(view.chart()->mapToPosition(value, view.series(0)))));
    };
    auto pointAt = [&](qint64 at) {
        for (const QPointF& point : active.points())
            if (point.x() == static_cast<double>(at)) return point;
        return QPointF();
    };
    // A third of the way along the line from 02:00 to 02:30: the pointer is on the line, far
    // from both points, nearer the first.
    const QPointF first = pointAt(midnight + 4 * HalfHourMs), second = pointAt(midnight + 5 * HalfHourMs);
    const QPointF onLine = inView(first) + (inView(second) - inView(first)) / 3;
    ASSERT_GT(QLineF(onLine, inView(first)).length(), 20.0);
    QMouseEvent move(QEvent::MouseMove, onLine, view.viewport()->mapToGlobal(onLine), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), view.pointText(ActiveImported, first));
    EXPECT_TRUE(QToolTip::text().startsWith("2026-03-30T02:00:00+04:00\n")) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(ProfileChartView::channelTitle(ActiveImported)));

    // Halfway across the blank at 00:30, from the value at 00:00 to the one at 01:00: no line
    // is drawn there.
    const QPointF acrossBlank = (inView(pointAt(midnight)) + inView(pointAt(midnight + 2 * HalfHourMs))) / 2;
    EXPECT_FALSE(view.valueNear(acrossBlank).has_value());
    ASSERT_TRUE(view.valueNear(onLine).has_value());
    view.setChannelVisible(ActiveImported, false);
    EXPECT_FALSE(view.valueNear(onLine).has_value()) << "a hidden channel";
    QToolTip::hideText();
}

TEST_F(ProfileChartTest, ListDoubleClickOpensTheWindowWithRatiosAndBoxesHideChannels) {
    MainDialog dialog;
    QtControls qtControls(dialog);
    ProfileChartOpener opener(dialog, ws, qtControls);
    EXPECT_TRUE(dialog.actions().contains(opener.openAction())) << "in the context menu";

    qtControls.addLine(ExchangeFileList, "N555260401.Q41");
    qtControls.setChecked(RatiosCheck, true);
    QListWidget* list = dialog.listBox(ExchangeFileList);
    Q_EMIT list->itemDoubleClicked(list->item(0));
    ASSERT_NE(opener.window(), nullptr);
    ProfileWindow& window = *opener.window();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Профиль нагрузки"));
    EXPECT_EQ(allPoints(window.chartView(), ReactiveImported), expectedPoints(ReactiveImported, 6.0));

    window.channelBox(ActiveExported)->click();
    EXPECT_FALSE(window.chartView().channelVisible(ActiveExported));
    EXPECT_FALSE(window.chartView().series(ActiveExported)->isVisible());
    EXPECT_TRUE(window.chartView().series(ActiveImported)->isVisible());

    std::string png = folder / "chart.png";
    ASSERT_TRUE(window.savePng(QString::fromStdString(png)));
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
    window.close();
}

TEST_F(ProfileChartTest, ChartOptionWritesThePictureAndRefusesBadUse) {
    std::string png = folder / "profile.png";
    std::string kvelt = std::string(KVELT_BINARY_DIR) + "/kvelt";
    auto run = [&](const std::string& arguments) {
        std::string command = "QT_QPA_PLATFORM=offscreen TZ='" + std::string(TwoChangesZone) + "' " + kvelt + " " +
                              arguments + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--chart " + viewedFile + " --png " + png + " --size 640x360"), 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(640, 360));
    EXPECT_EQ(run("--chart " + viewedFile + " --size 640x360"), 64) << "no --png";
    EXPECT_EQ(run("--chart " + viewedFile + " --png " + png + " --size big"), 64);
    // Sizes from a legible minimum to an 8K screen; outside them, a usage error and no picture.
    for (const char* outside : {"319x200", "320x199", "7681x4320", "7680x4321", "20000x20000", "99999x99999",
                                "0x600", "4294967297x600"}) {
        std::filesystem::remove(png);
        EXPECT_EQ(run("--chart " + viewedFile + " --png " + png + " --size " + outside), 64) << outside;
        EXPECT_FALSE(std::filesystem::exists(png)) << outside;
    }
    EXPECT_EQ(run("--chart " + viewedFile + " --png " + png + " --size 320x200"), 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(320, 200));
    EXPECT_EQ(run("--chart " + std::string(folder / "missing") + " --png " + png), 1);
}

// kvelt --chart --serial draws the meter's history from the archive of the folder it starts
// in; it refuses a file and a serial at once, bad dates, and a range the archive lacks.
TEST_F(ProfileChartTest, ChartOfAMetersArchivedHistory) {
    std::string where = folder / "archived";
    std::filesystem::create_directories(where);
    std::filesystem::create_directories(folder / "nowhere");
    {
        ReadingsArchive archive;
        ASSERT_TRUE(archive.open(where + "/kvelt-archive.sqlite"));
        AddSummary summary;
        ReadFacts facts;
        facts.sourceFile = viewedFile;
        ASSERT_TRUE(archiveExchangeImage(archive, ws.profile, clock, facts, summary));
        ASSERT_GT(summary.intervals, 0);
    }
    // The history's days are the file's, each from the same local midnight (the chart's
    // time axis starts at the first).
    {
        ReadingsArchive archive;
        ASSERT_TRUE(archive.open(where + "/kvelt-archive.sqlite"));
        std::vector<ArchivedInterval> intervals;
        ASSERT_TRUE(archive.history(555, 0, 99991231, intervals));
        LoadProfile history = historyProfile(555, intervals, false);
        ASSERT_EQ(history.days.size(), profile.days.size());
        for (std::size_t i = 0; i < profile.days.size(); ++i) {
            const ProfileDay& fromFile = profile.days[i];
            EXPECT_EQ(history.days[i].day, fromFile.day) << i;
            EXPECT_EQ(history.days[i].midnight, fromFile.midnight) << fromFile.day;
        }
    }
    const ProfileDay& first = profile.days.front();
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", first.year, first.month, first.day);
    std::string png = where + "/history.png";
    std::string kvelt = std::string(KVELT_BINARY_DIR) + "/kvelt";
    auto run = [&](const std::string& arguments, const std::string& in) {
        std::string command = "cd '" + in + "' && QT_QPA_PLATFORM=offscreen TZ='" + std::string(TwoChangesZone) +
                              "' " + kvelt + " " + arguments + " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--chart --serial 555 --png " + png + " --size 640x360", where), 0);
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(640, 360));
    std::filesystem::remove(png);
    EXPECT_EQ(run("--chart --serial 555 --from " + std::string(day) + " --to " + day + " --png " + png, where), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());

    std::filesystem::remove(png);
    for (const std::string& refused :
         {"--chart " + viewedFile + " --serial 555", std::string("--chart --serial x"), std::string("--chart"),
          std::string("--chart --serial 555 --from 2026-02-30"), "--chart " + viewedFile + " --from " + day}) {
        EXPECT_EQ(run(refused + " --png " + png, where), 64) << refused;
        EXPECT_FALSE(std::filesystem::exists(png)) << refused;
    }
    EXPECT_EQ(run("--chart --serial 556 --png " + png, where), 1) << "a meter never archived";
    EXPECT_EQ(run("--chart --serial 555 --from 2030-01-01 --png " + png, where), 1) << "days never archived";
    EXPECT_EQ(run("--chart --serial 555 --png " + png, folder / "nowhere"), 1);
    EXPECT_FALSE(std::filesystem::exists(png));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere/kvelt-archive.sqlite")) << "a chart makes no archive";
}

}  // namespace
}  // namespace kvelt::test
