#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QSize>
#include <QString>

#include "files/exchange_profile.h"
#include "ui/qt/profile_axes.h"
#include "ui/qt/profile_lines.h"

namespace kvelt {

// The load profile as a chart: one colour per channel over real time (the x axis is in
// milliseconds since 1970, each point at its interval's end), so the days with 46 and 50
// half-hours take 23 and 25 hours. A channel is drawn as runs of consecutive values: a blank
// slot ends a run, and the chart shows a gap there, never a zero. Dashed vertical lines mark
// the local midnights between the days. Each channel is one series and one legend entry,
// however many blanks it has (see ProfileLines).
//
// Zoom: drag a rectangle over the time span, the wheel, or + and -; pan: drag with the
// middle button or the arrow keys; Home or 0 shows the whole profile again. Hovering over a
// line shows the interval's local end and its value: the view finds the value under the
// pointer from the runs drawn, since the series draw nothing themselves and so never see
// the pointer on their lines.
class ProfileChartView : public QChartView {
public:
    ProfileChartView(const LoadProfile& profile, const QString& title, QWidget* parent = nullptr);

    // Every value of a channel, in time order, blanks left out.
    QLineSeries* series(int channel) const { return series_[static_cast<std::size_t>(channel)]; }
    // The runs of consecutive values in that series, in time order.
    const std::vector<PointRun>& runs(int channel) const { return runs_[static_cast<std::size_t>(channel)]; }
    // The moments of the day boundaries marked (ms since 1970): every local midnight from
    // the first day's start to the last day's end.
    const std::vector<qint64>& dayBoundaries() const { return boundaries_; }

    // The axes, with the ticks they show.
    const ProfileAxes& axes() const { return *axes_; }

    // Shows or hides a channel's lines.
    void setChannelVisible(int channel, bool visible);
    bool channelVisible(int channel) const;

    // The tooltip text of a point: "2026-03-29T03:00:00+04:00" and the channel's value.
    QString pointText(int channel, const QPointF& point) const;

    // The value whose line or dot passes within a few pixels of a point of the view (the
    // nearest, of the channels shown): its channel and its point of the series.
    struct HoveredValue {
        int channel = 0;
        QPointF point;
    };
    std::optional<HoveredValue> valueNear(const QPointF& viewPosition) const;

    static QString channelTitle(int channel);
    // The channel as the legend of a small chart names it: A+, A-, R+, R-.
    static QString channelShortTitle(int channel);
    static QColor channelColor(int channel);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addChannel(int channel);
    void addDayBoundary(qint64 at);
    // Fits the texts to the view's size: a small chart leaves out the axis titles, names the
    // channels short in the legend and sets its title smaller, so that each text stays whole.
    void fitTextsTo(QSize size);
    // Shows the tooltip of the value under the pointer, or hides it off the lines.
    void showValueTip(const QPointF& viewPosition);

    LoadProfile profile_;
    QFont titleFont_;  // the chart title's font at full size
    std::array<QLineSeries*, ProfileChannelCount> series_{};
    std::array<std::vector<PointRun>, ProfileChannelCount> runs_;
    ProfileLines* lines_ = nullptr;
    std::unique_ptr<ProfileAxes> axes_;
    std::array<bool, ProfileChannelCount> visible_{true, true, true, true};
    std::vector<qint64> boundaries_;
    std::map<qint64, const ProfileInterval*> intervalAt_;
    bool panning_ = false;
    QPoint panFrom_;
};

// The chart title: the meter's serial number, the days shown and, with the ratios, KTI × KTU.
QString profileChartTitle(const LoadProfile& profile);

// Renders the chart at a size without showing it on the screen.
QImage renderProfileChart(const LoadProfile& profile, const QString& title, QSize size);

}  // namespace kvelt
