// The axes of the load profile chart as drawn: time ticks at local midnights and whole hours
// over the days the clock changes, value ticks at round values, and labels that stay whole
// on the smallest picture.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include "files/exchange_profile.h"
#include "ui/qt/profile_chart.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

constexpr qint64 HourMs = 3600 * 1000;

// The view laid out off screen at a size, as renderProfileChart draws it.
void showAt(ProfileChartView& view, QSize size) {
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    QCoreApplication::processEvents();
}

// The texts the chart shows that are cut short, or that reach past the view's edges.
std::vector<std::string> cutTexts(const ProfileChartView& view) {
    std::vector<std::string> cut;
    const QRect whole = view.viewport()->rect();
    for (QGraphicsItem* item : view.scene()->items()) {
        auto* text = dynamic_cast<QGraphicsTextItem*>(item);
        if (text == nullptr || !text->isVisible() || text->toPlainText().isEmpty()) continue;
        const QRect shown = view.mapFromScene(text->sceneBoundingRect()).boundingRect();
        const QString plain = text->toPlainText();
        if (plain.contains(QStringLiteral("...")) || plain.contains(QChar(0x2026)) || !whole.contains(shown))
            cut.push_back(plain.toStdString());
    }
    return cut;
}

class ProfileChartAxesTest : public SeasonsFileTest {
protected:
    void SetUp() override {
        SeasonsFileTest::SetUp();
        readAndView();
        ASSERT_EQ(readLoadProfile(ws.profile, clock, false, profile), ProfileReadStatus::Read);
    }

    // Each label of the time axis, as it stands: its text and moment (ms since 1970).
    static std::vector<std::pair<std::string, qint64>> timeLabels(const ProfileChartView& view) {
        std::vector<std::pair<std::string, qint64>> labels;
        QCategoryAxis& axis = view.axes().timeAxis();
        for (const QString& label : axis.categoriesLabels())
            labels.emplace_back(label.toStdString(), std::llround(axis.endValue(label)));
        return labels;
    }

    LoadProfile profile;
};

TEST_F(ProfileChartAxesTest, TimeTicksAreLocalMidnightsAndHoursAndValueTicksRoundValues) {
    ProfileChartView view(profile, profileChartTitle(profile));
    showAt(view, QSize(1200, 600));

    // Four days (23, 24, 25 and 24 hours) across about 1100 pixels: every 12 hours.
    EXPECT_EQ(view.axes().timeStep(), (TimeStep{TimeStep::Unit::Hour, 12}));
    std::vector<std::pair<std::string, qint64>> labels = timeLabels(view);
    ASSERT_FALSE(labels.empty());
    ASSERT_EQ(labels.size(), view.axes().timeTicks().size());
    for (const auto& [text, at] : labels) {
        BrokenTime local = clock.toLocal(static_cast<int32_t>(at / 1000));
        EXPECT_EQ(at % 1000, 0) << text;
        EXPECT_EQ(local.minute, 0) << text;
        EXPECT_EQ(local.hour % 12, 0) << text;
        EXPECT_GE(at, view.axes().timeAxis().min()) << text;
        EXPECT_LE(at, view.axes().timeAxis().max()) << text;
    }
    // Every local midnight inside the profile is labelled, the short and the long day's
    // included, with its date.
    std::set<qint64> labelled;
    for (const auto& label : labels) labelled.insert(label.second);
    const std::vector<qint64>& midnights = view.dayBoundaries();
    for (std::size_t i = 1; i + 1 < midnights.size(); ++i)
        EXPECT_TRUE(labelled.contains(midnights[i])) << "midnight " << i;
    EXPECT_NE(std::find(labels.begin(), labels.end(), std::pair<std::string, qint64>{"31.03 00:00", midnights[2]}),
              labels.end());

    // The values: dynamic ticks at a step of 1, 2 or 5 times a power of ten, the axis from
    // one tick to another and covering every value.
    const QValueAxis& values = view.axes().valueAxis();
    EXPECT_EQ(values.tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(values.tickAnchor(), 0.0);
    const double step = values.tickInterval();
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
        << step;
    EXPECT_NEAR(std::remainder(values.min(), step), 0.0, 1e-9 * step) << values.min();
    EXPECT_NEAR(std::remainder(values.max(), step), 0.0, 1e-9 * step) << values.max();
    for (int channel = 0; channel < ProfileChannelCount; ++channel)
        for (const QPointF& point : view.series(channel)->points()) {
            EXPECT_GE(point.y(), values.min());
            EXPECT_LE(point.y(), values.max());
        }
    EXPECT_LE((values.max() - values.min()) / step, 10) << "no more labels than the height holds";
}

// Zoomed in on the night the clock goes back: a tick every hour, the repeated 02:00 labelled
// twice, the second time with its zone.
TEST_F(ProfileChartAxesTest, ZoomingInChoosesHoursAndTheRepeatedHourHasTwoLabels) {
    ProfileChartView view(profile, profileChartTitle(profile));
    showAt(view, QSize(1200, 600));
    const qint64 midnight = view.dayBoundaries()[2];  // 2026-03-31 00:00 +04
    view.axes().timeAxis().setRange(static_cast<double>(midnight - HourMs), static_cast<double>(midnight + 6 * HourMs));
    QCoreApplication::processEvents();

    EXPECT_EQ(view.axes().timeStep(), (TimeStep{TimeStep::Unit::Hour, 1}));
    std::vector<std::pair<std::string, qint64>> labels = timeLabels(view);
    std::vector<qint64> moments;
    for (const auto& label : labels) moments.push_back(label.second);
    for (qint64 at = midnight; at <= midnight + 4 * HourMs; at += HourMs)
        EXPECT_NE(std::find(moments.begin(), moments.end(), at), moments.end()) << (at - midnight) / HourMs;
    auto labelAt = [&](qint64 at) {
        for (const auto& [text, moment] : labels)
            if (moment == at) return text;
        return std::string();
    };
    EXPECT_EQ(labelAt(midnight), "31.03 00:00");
    EXPECT_EQ(labelAt(midnight + 2 * HourMs), "31.03 02:00");
    EXPECT_TRUE(labelAt(midnight + 3 * HourMs).starts_with("31.03 02:00 ")) << labelAt(midnight + 3 * HourMs);
    EXPECT_EQ(labelAt(midnight + 4 * HourMs), "31.03 03:00");
}

// The smallest picture labels fewer ticks, and none of its texts is cut or reaches past its
// edges; the label count follows the width.
TEST_F(ProfileChartAxesTest, TheSmallestPictureKeepsItsLabelsWhole) {
    ProfileChartView small(profile, profileChartTitle(profile));
    showAt(small, QSize(320, 200));
    ProfileChartView large(profile, profileChartTitle(profile));
    showAt(large, QSize(1200, 600));

    EXPECT_EQ(cutTexts(small), std::vector<std::string>{});
    EXPECT_EQ(cutTexts(large), std::vector<std::string>{});
    EXPECT_GE(small.axes().timeTicks().size(), 1u);
    EXPECT_LT(small.axes().timeTicks().size(), large.axes().timeTicks().size());
    EXPECT_GE(small.axes().valueAxis().tickInterval(), large.axes().valueAxis().tickInterval());

    QImage picture = renderProfileChart(profile, profileChartTitle(profile), QSize(320, 200));
    EXPECT_EQ(picture.size(), QSize(320, 200));
}

}  // namespace
}  // namespace kvelt::test
