// The load profile chart of a file whose values alternate with blanks: what it is made of
// must not grow with the number of blanks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLegend>

#include "support/alternating_blanks_profile.h"
#include "ui/qt/profile_chart.h"

namespace kvelt::test {
namespace {

// Values alternating with blanks for 60 days, each alone between two blanks: the chart keeps
// one series and one legend entry per channel, whatever the number of blanks, and still
// draws every value as a run of its own (a gap on either side).
TEST(ProfileChartOfScatteredBlanks, HasOneSeriesAndOneLegendEntryPerChannel) {
    for (int days : {1, 60}) {
        SCOPED_TRACE(days);
        LoadProfile profile = alternatingBlanksProfile(days);
        ProfileChartView view(profile, profileChartTitle(profile));
        EXPECT_EQ(view.chart()->series().size(), ProfileChannelCount);
        EXPECT_EQ(view.chart()->legend()->markers().size(), ProfileChannelCount);
        for (int channel = 0; channel < ProfileChannelCount; ++channel)
            EXPECT_EQ(view.runs(channel).size(), static_cast<std::size_t>(days * 24)) << "channel " << channel;
    }

    // Every channel's values are drawn, though each stands alone: the plot area holds each
    // channel's colour.
    LoadProfile twoDays = alternatingBlanksProfile(2);
    ProfileChartView view(twoDays, profileChartTitle(twoDays));
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(640, 360);
    view.show();
    QCoreApplication::processEvents();
    const QImage picture = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect plot = view.mapFromScene(view.chart()->mapToScene(view.chart()->plotArea())).boundingRect();
    for (int channel = 0; channel < ProfileChannelCount; ++channel) {
        const QRgb colour = ProfileChartView::channelColor(channel).rgb();
        int found = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = plot.left(); x <= plot.right(); ++x) found += picture.pixel(x, y) == colour;
        EXPECT_GT(found, 0) << "channel " << channel;
    }
}

}  // namespace
}  // namespace kvelt::test
