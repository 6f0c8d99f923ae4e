#pragma once

#include <vector>

#include <QCategoryAxis>
#include <QChart>
#include <QValueAxis>

#include "common/clock.h"
#include "ui/chart_ticks.h"

namespace kvelt {

// The two axes of the load profile chart, with their ticks at round values (chart_ticks.h)
// chosen again whenever the range shown or the size of the plot changes, so that zooming
// keeps them round and a small picture gets fewer of them.
//
// The time axis is in milliseconds since 1970. Its ticks are categories whose labels stand on
// their end values: a date-time axis spaces its ticks evenly, which puts them off the local
// midnights as soon as a day has 23 or 25 hours.
class ProfileAxes {
public:
    // Adds both axes to the chart; the value axis covers low..high with round ends.
    ProfileAxes(QChart& chart, double low, double high);

    QCategoryAxis& timeAxis() const { return *time_; }
    QValueAxis& valueAxis() const { return *value_; }

    void setTimeRange(qint64 fromMs, qint64 toMs);

    // The step and the moments (calendar seconds) of the time ticks labelled now.
    TimeStep timeStep() const { return step_; }
    const std::vector<int32_t>& timeTicks() const { return ticks_; }

    // Chooses the ticks again for the ranges shown and the plot area's size.
    void update();

private:
    void updateTimeTicks();
    void updateValueTicks();
    QString timeLabel(int32_t moment) const;

    QChart& chart_;
    Clock clock_;
    double low_ = 0;   // the values shown
    double high_ = 0;
    QCategoryAxis* time_ = nullptr;
    QValueAxis* value_ = nullptr;
    TimeStep step_;
    std::vector<int32_t> ticks_;
    bool updating_ = false;
    // The context of the connections to the chart and the axes, which end with this object
    // though the chart outlives it.
    QObject connections_;
};

}  // namespace kvelt
