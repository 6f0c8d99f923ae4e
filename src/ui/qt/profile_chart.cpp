/*
 * Draws a load profile as an interactive chart and can render the same chart to an image. Building
 * it scans the profile for the value range, gives each channel a series plus the runs of points
 * without gaps, collects the day boundaries, and only then adds the axes and the object that draws
 * the lines. Keys, wheel and mouse change the ranges shown, and the axes' signals make the lines
 * follow. For a tool tip, the pointer is matched to a measured point, whose time then leads back
 * to its interval through intervalAt_. That map points into profile_, so the intervals must stay
 * in place while the view lives.
 */
#include "ui/qt/profile_chart.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLineF>
#include <QLegendMarker>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include "ui/profile_export.h"

namespace kvelt {

namespace {

// Zooming out uses the inverse, 0.8, so one step in and one step out cancel: 1.25 × 0.8 = 1.
constexpr double ZoomStep = 1.25;
constexpr int ScrollStepPixels = 40;
// How far from a line or a dot the pointer may be for its value's tooltip.
constexpr double HoverReachPixels = 6.0;
// Below this size the chart is small: its texts are fitted to it.
constexpr QSize SmallChart(640, 400);
// The smallest point size the title is shrunk to.
constexpr double SmallestTitlePoints = 6.0;
// What the title takes across beside its text: the chart's frame on either side of its
// margins and the text item's own margins.
constexpr double TitleSlackPixels = 30.0;

// Projects p onto the line through a and b and clamps the share t to the segment, so beyond an end
// the distance is to that end. With a = (0,0) and b = (10,0), p = (3,4) gives t = 0.3 and distance
// 4, while p = (13,4) gives t = 1 and distance 5. A segment of no length uses t = 0, which avoids
// dividing by zero.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

// Widened before multiplying: in 32 bits the product would overflow for anything above 2147483
// seconds.
qint64 msOf(int32_t calendarTime) { return qint64{calendarTime} * 1000; }

// Zero-padded with the year first, so 5 March 2024 becomes 2024.03.05.
QString dateText(const ProfileDay& day) {
    return QStringLiteral("%1.%2.%3")
        .arg(day.year, 4, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'))
        .arg(day.day, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The channel indexes the table directly and must be within 0..ProfileChannelCount - 1; the same
// holds for the two title functions.
QColor ProfileChartView::channelColor(int channel) {
    static const QColor Colors[ProfileChannelCount] = {QColor(0x1f, 0x5f, 0xbf), QColor(0x2e, 0x8b, 0x3a),
                                                       QColor(0xd9, 0x6b, 0x00), QColor(0x8e, 0x3b, 0xa8)};
    return Colors[channel];
}

QString ProfileChartView::channelShortTitle(int channel) {
    static const char* const Titles[ProfileChannelCount] = {"A+", "A\u2212", "R+", "R\u2212"};
    return QString::fromUtf8(Titles[channel]);
}

QString ProfileChartView::channelTitle(int channel) {
    // The titles of the readings lists of the main window.
    static const char* const Titles[ProfileChannelCount] = {"Акт.энергия потр.", "Акт.энергия выд.",
                                                            "Реакт.энерг.потр.", "Реакт.энергия выд."};
    return QString::fromUtf8(Titles[channel]);
}

// The order of the steps matters: series before axes, since the axes are attached to every series
// in the chart, and the lines last, since they take the series, runs and boundaries.
ProfileChartView::ProfileChartView(const LoadProfile& profile, const QString& title, QWidget* parent)
    // The chart is given at construction: a chart set later would leave the view's own
    // first chart behind.
    : QChartView(new QChart(), parent), profile_(profile) {
    QChart* chart = this->chart();
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    setRenderHint(QPainter::Antialiasing);
    setRubberBand(QChartView::HorizontalRubberBand);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromUtf8("График профиля нагрузки"));
    // Without tracking, move events come only while a button is held, and the value tips are shown
    // when none is.
    viewport()->setMouseTracking(true);

    // Both start at zero, so zero is always in the range: values from 2 to 7 give 0..7.
    double low = 0.0, high = 0.0;
    for (const ProfileDay& day : profile_.days)
        for (const ProfileInterval& interval : day.intervals) {
            // The key is the same millisecond value that addChannel() uses as x, which lets
            // pointText() look the interval up from a point. If two intervals end at the same
            // time, the later one in the profile is kept.
            intervalAt_[msOf(interval.endTime)] = &interval;
            for (const std::optional<double>& value : interval.values)
                if (value) {
                    low = std::min(low, *value);
                    high = std::max(high, *value);
                }
        }
    // With no values, or only zeros, the range would have no height; it becomes 0..1.
    if (high <= low) high = low + 1.0;

    for (int channel = 0; channel < ProfileChannelCount; ++channel) addChannel(channel);
    if (!profile_.days.empty()) {
        // The first boundary is the midnight that opens the first day; each further one is the end
        // of a day's last interval. Days without intervals add none.
        addDayBoundary(msOf(profile_.days.front().midnight));
        for (const ProfileDay& day : profile_.days)
            if (!day.intervals.empty()) addDayBoundary(msOf(day.intervals.back().endTime));
    }

    axes_ = std::make_unique<ProfileAxes>(*chart, low, high);
    axes_->valueAxis().setTitleText(profile_.factor == 1.0 ? QString::fromUtf8("кВт·ч, квар·ч")
                                                           : QString::fromUtf8("кВт·ч, квар·ч × KTI×KTU"));
    // The range runs from the first boundary to the last, which relies on the days being in time
    // order.
    if (!boundaries_.empty()) axes_->setTimeRange(boundaries_.front(), boundaries_.back());
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(&axes_->timeAxis());
        series->attachAxis(&axes_->valueAxis());
    }

    std::vector<ProfileLines::Channel> drawn;
    for (int channel = 0; channel < ProfileChannelCount; ++channel)
        drawn.push_back({series(channel), runs(channel), channelColor(channel)});
    lines_ = new ProfileLines(*chart, std::move(drawn), boundaries_);
    // Connected only once lines_ is set, because the handlers use it; the range changes made
    // earlier in this constructor do not reach them.
    connect(chart, &QChart::plotAreaChanged, this, [this] { lines_->plotAreaChanged(); });
    connect(&axes_->timeAxis(), &QValueAxis::rangeChanged, this, [this] { lines_->update(); });
    connect(&axes_->valueAxis(), &QValueAxis::rangeChanged, this, [this] { lines_->update(); });
    // The full-size font is kept so that fitTextsTo() starts from it each time; shrinking the
    // current font would never let the title grow back.
    titleFont_ = chart->titleFont();
}

// Puts all values of the channel into one list of points and notes each unbroken stretch as a run
// of first index and count. The values 5, none, 7, 8 give three points and the runs {0, 1} and {1,
// 2}. A run carries on over midnight, as only a missing value ends it.
void ProfileChartView::addChannel(int channel) {
    std::vector<PointRun>& runs = runs_[static_cast<std::size_t>(channel)];
    QList<QPointF> points;
    bool inRun = false;
    for (const ProfileDay& day : profile_.days)
        for (const ProfileInterval& interval : day.intervals) {
            const std::optional<double>& value = interval.values[static_cast<std::size_t>(channel)];
            if (!value) {
                inRun = false;
                continue;
            }
            // The count starts at 0 because the next line counts the run's first point as well.
            if (!inRun) runs.push_back({static_cast<int>(points.size()), 0});
            ++runs.back().count;
            points.append(QPointF(static_cast<double>(msOf(interval.endTime)), *value));
            inRun = true;
        }

    auto* series = new QLineSeries();
    series->setName(channelTitle(channel));
    // The series keeps the colour for its legend entry; its lines are drawn by ProfileLines,
    // which leaves the gaps.
    QPen pen(channelColor(channel));
    pen.setWidthF(1.5);
    pen.setStyle(Qt::NoPen);
    series->setPen(pen);
    series->replace(points);
    chart()->addSeries(series);
    series_[static_cast<std::size_t>(channel)] = series;
}

// Only the last boundary is compared, which is enough to drop repeats as long as they are added in
// time order.
void ProfileChartView::addDayBoundary(qint64 at) {
    if (!boundaries_.empty() && boundaries_.back() == at) return;
    boundaries_.push_back(at);
}

void ProfileChartView::setChannelVisible(int channel, bool visible) {
    visible_[static_cast<std::size_t>(channel)] = visible;
    QLineSeries* values = series(channel);
    // Comes before the markers are touched, because hiding a series also hides its legend marker.
    values->setVisible(visible);
    // The legend keeps naming the channel, hidden or not.
    for (QLegendMarker* marker : chart()->legend()->markers(values)) marker->setVisible(true);
    // The lines are drawn apart from the series, so they have to be told of the change.
    lines_->update();
}

bool ProfileChartView::channelVisible(int channel) const {
    return visible_[static_cast<std::size_t>(channel)];
}

// Rounding turns the x coordinate back into the whole milliseconds used as key. A point that is no
// interval's end gives an empty text.
QString ProfileChartView::pointText(int channel, const QPointF& point) const {
    auto found = intervalAt_.find(static_cast<qint64>(std::llround(point.x())));
    if (found == intervalAt_.end()) return {};
    const ProfileInterval& interval = *found->second;
    std::string value = formatProfileValue(interval.values[static_cast<std::size_t>(channel)], profile_.factor);
    return QString::fromStdString(isoLocalTime(interval)) + QLatin1Char('\n') + channelTitle(channel) +
           QStringLiteral(": ") + (value.empty() ? QString::fromUtf8("нет данных") : QString::fromStdString(value));
}

// Finds the measured point to name for a pointer position, over all visible channels, or nothing
// when no dot or line is within reach. Distances are taken in chart pixels, so the reach is the
// same at every zoom.
std::optional<ProfileChartView::HoveredValue> ProfileChartView::valueNear(const QPointF& viewPosition) const {
    const QPointF at = chart()->mapFromScene(mapToScene(viewPosition.toPoint()));
    if (!chart()->plotArea().contains(at)) return std::nullopt;
    std::optional<HoveredValue> found;
    // Starts at the reach and shrinks with each hit, so it serves as both the limit and the best
    // distance so far.
    double foundDistance = HoverReachPixels;
    for (int channel = 0; channel < ProfileChannelCount; ++channel) {
        QLineSeries* values = series(channel);
        if (!values->isVisible() || values->count() == 0) continue;
        const QList<QPointF> points = values->points();
        const std::vector<PointRun>& channelRuns = runs(channel);
        // Counts the runs that start at or before the index, so two points share a run exactly
        // when the results are equal. With runs starting at 0 and 1, points 0, 1 and 2 give 1, 2
        // and 2: there is no line between 0 and 1, but one between 1 and 2.
        auto runOf = [&](int index) {
            return std::upper_bound(channelRuns.begin(), channelRuns.end(), index,
                                    [](int i, const PointRun& run) { return i < run.first; }) -
                   channelRuns.begin();
        };
        auto position = [&](int index) { return chart()->mapToPosition(points[index], values); };
        // The points are in time order: look at the few around the pointer's moment.
        const double moment = chart()->mapToValue(at, values).x();
        const int after = static_cast<int>(
            std::lower_bound(points.begin(), points.end(), moment, [](const QPointF& p, double x) { return p.x() < x; }) -
            points.begin());
        const int count = static_cast<int>(points.size());
        // Covers two points before the moment and two from it on, clamped to the list. With ten
        // points, after = 5 looks at 3 to 6, and after = 10, right of them all, at 8 and 9. Each
        // index also brings in the segment to the next point.
        for (int index = std::max(0, after - 2); index <= std::min(after + 1, count - 1); ++index) {
            double distance = QLineF(at, position(index)).length();
            int nearest = index;
            if (index + 1 < count && runOf(index) == runOf(index + 1)) {
                double toSegment = distanceToSegment(at, position(index), position(index + 1));
                if (toSegment < distance) {
                    distance = toSegment;
                    // A hit on a line is credited to its nearer end, so the tip names a measured
                    // value and never one read off between two points.
                    nearest = QLineF(at, position(index)).length() <= QLineF(at, position(index + 1)).length() ? index
                                                                                                               : index + 1;
                }
            }
            // At equal distance the later candidate wins, so where lines coincide the channel with
            // the higher number is named.
            if (distance <= foundDistance) {
                foundDistance = distance;
                found = HoveredValue{channel, points[nearest]};
            }
        }
    }
    return found;
}

void ProfileChartView::showValueTip(const QPointF& viewPosition) {
    std::optional<HoveredValue> hovered = valueNear(viewPosition);
    if (!hovered) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(viewport()->mapToGlobal(viewPosition.toPoint()), pointText(hovered->channel, hovered->point),
                       viewport());
}

void ProfileChartView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus is the shifted equals key, so it zooms without Shift too.
    case Qt::Key_Equal:
        chart()->zoom(ZoomStep);
        break;
    case Qt::Key_Minus:
        chart()->zoom(1.0 / ZoomStep);
        break;
    case Qt::Key_Left:
        chart()->scroll(-ScrollStepPixels, 0);
        break;
    case Qt::Key_Right:
        chart()->scroll(ScrollStepPixels, 0);
        break;
    case Qt::Key_Up:
        chart()->scroll(0, ScrollStepPixels);
        break;
    case Qt::Key_Down:
        chart()->scroll(0, -ScrollStepPixels);
        break;
    case Qt::Key_Home:
    case Qt::Key_0:
        chart()->zoomReset();
        break;
    default:
        // Other keys go to the base class and are not accepted here, which leaves them free for
        // its own handling.
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Zooms about the pointer, so the moment under it stays put. With the plot starting at 100 and 500
// wide, a pointer at 300 gives a rectangle from 140, 400 wide: the pointer is at 0.4 of the width
// before and after. Only the sign of the wheel movement counts, not its size.
void ProfileChartView::wheelEvent(QWheelEvent* event) {
    int steps = event->angleDelta().y();
    if (steps == 0) return QChartView::wheelEvent(event);
    // Only the time axis: the value axis keeps its range.
    QRectF area = chart()->plotArea();
    double factor = steps > 0 ? ZoomStep : 1.0 / ZoomStep;
    // With the pointer beside the plot, the nearer edge is the fixed point.
    double x = std::clamp(event->position().x(), area.left(), area.right());
    double width = area.width() / factor;
    double left = x - (x - area.left()) / factor;
    // For zooming out the rectangle is wider than the plot, which makes zoomIn() show a longer
    // time.
    chart()->zoomIn(QRectF(left, area.top(), width, area.height()));
    event->accept();
}

// The middle button drags the chart; other buttons go to the base class, which runs the rubber
// band.
void ProfileChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        panning_ = true;
        panFrom_ = event->pos();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void ProfileChartView::mouseMoveEvent(QMouseEvent* event) {
    if (panning_) {
        QPoint delta = event->pos() - panFrom_;
        // The signs make the chart follow the pointer: x is reversed, while y is not, as screen y
        // grows downwards and values grow upwards.
        chart()->scroll(-delta.x(), delta.y());
        // The next movement is measured from here; otherwise the distance already scrolled would
        // be counted again.
        panFrom_ = event->pos();
        event->accept();
        return;
    }
    if (event->buttons() == Qt::NoButton) showValueTip(event->position());
    QChartView::mouseMoveEvent(event);
}

void ProfileChartView::resizeEvent(QResizeEvent* event) {
    // Done before the base class handles the new size, so the chart is laid out with texts that
    // already fit.
    fitTextsTo(event->size());
    QChartView::resizeEvent(event);
}

void ProfileChartView::fitTextsTo(QSize size) {
    // One short side is enough: 800 × 300 counts as small.
    const bool small = size.width() < SmallChart.width() || size.height() < SmallChart.height();
    axes_->timeAxis().setTitleVisible(!small);
    axes_->valueAxis().setTitleVisible(!small);
    for (int channel = 0; channel < ProfileChannelCount; ++channel)
        series(channel)->setName(small ? channelShortTitle(channel) : channelTitle(channel));
    // The title in a smaller font when it is wider than the chart leaves it.
    QFont font = titleFont_;
    const QMarginsF margins = chart()->margins();
    const double room = size.width() - margins.left() - margins.right() - TitleSlackPixels;
    const double width = QFontMetricsF(font).horizontalAdvance(chart()->title());
    // The font shrinks in proportion: a title 600 wide with room for 400 goes from 12 to 8 points;
    // one 1200 wide would get 4 and is held at the minimum of 6. Without any room the font stays,
    // as the formula would give zero or a negative size.
    if (width > room && room > 0)
        font.setPointSizeF(std::max(SmallestTitlePoints, font.pointSizeF() * room / width));
    chart()->setTitleFont(font);
}

void ProfileChartView::leaveEvent(QEvent* event) {
    QToolTip::hideText();
    QChartView::leaveEvent(event);
}

void ProfileChartView::mouseReleaseEvent(QMouseEvent* event) {
    // Only the middle button ends the drag; another button released meanwhile is left to the base
    // class.
    if (panning_ && event->button() == Qt::MiddleButton) {
        panning_ = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

QString profileChartTitle(const LoadProfile& profile) {
    QString title = QString::fromUtf8("Профиль нагрузки: счетчик %1").arg(profile.serialNumber);
    if (!profile.days.empty())
        title += QStringLiteral(", %1 – %2").arg(dateText(profile.days.front()), dateText(profile.days.back()));
    // The factor is named only when it changes the values, with three decimals: 40 is shown as
    // 40.000.
    if (profile.factor != 1.0) title += QStringLiteral(", KTI×KTU = %1").arg(profile.factor, 0, 'f', 3);
    return title;
}

// Uses a real view so that the image matches the window. The view has to be shown for its resize
// and layout to happen, and the attribute, set before show(), keeps it off the screen.
QImage renderProfileChart(const LoadProfile& profile, const QString& title, QSize size) {
    ProfileChartView view(profile, title);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    // Lets the pending layout finish before the picture is taken. Other waiting events of the
    // application are handled here too, so callers must be ready for that.
    QCoreApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

}  // namespace kvelt
