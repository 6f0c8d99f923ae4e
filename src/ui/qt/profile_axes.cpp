#include "ui/qt/profile_axes.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QFontMetricsF>
#include <QSet>

namespace kvelt {

namespace {

using Unit = TimeStep::Unit;

// The room the axis keeps on either side of a label's share.
constexpr double LabelPaddingPixels = 6.0;

// The gap between two labels: two digits.
double gapOf(const QFont& font) { return 2 * QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')); }

// What a label of each kind needs across: its widest text and the gap.
TimeLabelWidths labelWidthsFor(const QFont& font) {
    QFontMetricsF metrics(font);
    double gap = gapOf(font);
    return {metrics.horizontalAdvance(QStringLiteral("00.00 00:00")) + gap,
            metrics.horizontalAdvance(QStringLiteral("00.00")) + gap,
            metrics.horizontalAdvance(QStringLiteral("00.0000")) + gap};
}

double widthOf(const TimeLabelWidths& widths, TimeStep step) {
    return step.unit == Unit::Hour ? widths.hours : step.unit == Unit::Day ? widths.days : widths.months;
}

}  // namespace

ProfileAxes::ProfileAxes(QChart& chart, double low, double high) : chart_(chart), low_(low), high_(high) {
    time_ = new QCategoryAxis();
    time_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    time_->setTitleText(QString::fromUtf8("Конец интервала (местное время)"));
    value_ = new QValueAxis();
    value_->setTickType(QValueAxis::TicksDynamic);
    value_->setTickAnchor(0.0);
    ValueTicks ticks = valueTicksFor(low, high, 6);
    value_->setRange(ticks.min, ticks.max);
    chart.addAxis(time_, Qt::AlignBottom);
    chart.addAxis(value_, Qt::AlignLeft);
    QObject::connect(time_, &QValueAxis::rangeChanged, &connections_, [this] { update(); });
    QObject::connect(value_, &QValueAxis::rangeChanged, &connections_, [this] { update(); });
    QObject::connect(&chart, &QChart::plotAreaChanged, &connections_, [this] { update(); });
    update();
}

void ProfileAxes::setTimeRange(qint64 fromMs, qint64 toMs) {
    time_->setRange(static_cast<double>(fromMs), static_cast<double>(toMs));
}

void ProfileAxes::update() {
    if (updating_) return;
    updating_ = true;
    updateTimeTicks();
    updateValueTicks();
    updating_ = false;
}

void ProfileAxes::updateTimeTicks() {
    const QRectF plot = chart_.plotArea();
    const double fromMs = time_->min(), toMs = time_->max();
    if (plot.width() <= 0 || toMs <= fromMs) return;
    TimeLabelWidths widths = labelWidthsFor(time_->labelsFont());
    std::span<const TimeStep> steps = timeSteps();
    auto step = std::find(steps.begin(), steps.end(),
                          timeStepFor(static_cast<int64_t>((toMs - fromMs) / 1000), plot.width(), widths));
    for (;; ++step) {
        step_ = *step;
        // A label stands centred on its tick: none so near the chart's edge that it would be cut.
        const QRectF whole = chart_.rect();
        const double half = widthOf(widths, step_) / 2;
        const double msPerPixel = (toMs - fromMs) / plot.width();
        const double firstMs = fromMs + std::max(0.0, half - (plot.left() - whole.left())) * msPerPixel;
        const double lastMs = toMs - std::max(0.0, half - (whole.right() - plot.right())) * msPerPixel;
        ticks_ = kvelt::timeTicks(static_cast<int32_t>(std::ceil(firstMs / 1000)),
                                  static_cast<int32_t>(std::floor(lastMs / 1000)), step_, clock_);
        // The axis gives each label an equal share of its width, the start counted as one; a
        // label wider than its share is cut short. Fewer ticks then, from a longer step.
        const double share = plot.width() / static_cast<double>(ticks_.size() + 1) - 2 * LabelPaddingPixels;
        if (share >= widthOf(widths, step_) - gapOf(time_->labelsFont()) || step + 1 == steps.end()) break;
    }

    for (const QString& label : time_->categoriesLabels()) time_->remove(label);
    // Categories run from the axis's start to each tick, the label standing on the tick; a
    // tick on the start itself needs the start a moment before it.
    time_->setStartValue(fromMs - 1);
    QSet<QString> used;
    for (int32_t moment : ticks_) {
        QString label = timeLabel(moment);
        // The hour a day the clock goes back repeats: its second label carries the offset.
        if (used.contains(label))
            label += QDateTime::fromSecsSinceEpoch(moment).toString(QStringLiteral(" t"));
        used.insert(label);
        time_->append(label, static_cast<double>(moment) * 1000.0);
    }
}

void ProfileAxes::updateValueTicks() {
    const QRectF plot = chart_.plotArea();
    if (plot.height() <= 0) return;
    // A label's height and as much again between two labels.
    const double labelHeight = QFontMetricsF(value_->labelsFont()).height();
    const int room = std::max(2, static_cast<int>(plot.height() / (2 * labelHeight)) + 1);
    // The whole profile shown: the axis reaches from the tick below the values to the one
    // above them; zoomed in: the ticks of the part shown.
    ValueTicks ticks = chart_.isZoomed() ? valueTicksFor(value_->min(), value_->max(), room)
                                         : valueTicksFor(low_, high_, room);
    if (!chart_.isZoomed()) value_->setRange(ticks.min, ticks.max);
    value_->setTickInterval(ticks.step);
    value_->setLabelFormat(QStringLiteral("%.%1f").arg(valueDecimals(ticks.step)));
}

QString ProfileAxes::timeLabel(int32_t moment) const {
    BrokenTime local = clock_.toLocal(moment);
    switch (step_.unit) {
    case Unit::Hour:
        return QString::asprintf("%02d.%02d %02d:%02d", local.dayOfMonth, local.month + 1, local.hour, local.minute);
    case Unit::Day:
        return QString::asprintf("%02d.%02d", local.dayOfMonth, local.month + 1);
    case Unit::Month:
        return QString::asprintf("%02d.%04d", local.month + 1, local.yearSince1900 + 1900);
    }
    return {};
}

}  // namespace kvelt
