#include "ui/qt/profile_lines.h"

#include <utility>
#include <vector>

#include <QPainter>
#include <QPen>

namespace kvelt {

namespace {

// One pixel: a wider pen takes the painter's general stroker, which made 60 days of
// half-hours four times slower to draw.
constexpr double LineWidth = 1.0;
constexpr double LoneValueDiameter = 5.0;
// Above the chart's own series items, below its legend.
constexpr double LinesZValue = 5.5;

}  // namespace

ProfileLines::ProfileLines(QChart& chart, std::vector<Channel> channels, std::vector<qint64> boundaries)
    : QGraphicsItem(&chart), chart_(chart), channels_(std::move(channels)), boundaries_(std::move(boundaries)) {
    setZValue(LinesZValue);
    // Hovering and clicks reach the series below, which carry the tooltips.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QRectF ProfileLines::boundingRect() const { return chart_.plotArea(); }

void ProfileLines::plotAreaChanged() {
    prepareGeometryChange();
    update();
}

void ProfileLines::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (channels_.empty()) return;
    const QRectF area = chart_.plotArea();
    painter->save();
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing);

    // The positions follow the axes' ranges, so zooming and scrolling need nothing more.
    QLineSeries* anySeries = channels_.front().series;
    QPen boundaryPen(QColor(0x80, 0x80, 0x80));
    boundaryPen.setStyle(Qt::DashLine);
    painter->setPen(boundaryPen);
    for (qint64 at : boundaries_) {
        double x = chart_.mapToPosition(QPointF(static_cast<double>(at), 0.0), anySeries).x();
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }

    // Segments and dots one by one: stroking a whole run as one path costs time that grows
    // far faster than its length (a minute and a half for 60 days without a blank).
    std::vector<QLineF> segments;
    std::vector<QPointF> loneValues;
    for (const Channel& channel : channels_) {
        if (!channel.series->isVisible()) continue;
        const QList<QPointF> points = channel.series->points();
        segments.clear();
        loneValues.clear();
        for (const PointRun& run : channel.runs) {
            QPointF previous = chart_.mapToPosition(points[run.first], channel.series);
            if (run.count == 1) loneValues.push_back(previous);
            for (int i = run.first + 1; i < run.first + run.count; ++i) {
                QPointF next = chart_.mapToPosition(points[i], channel.series);
                segments.emplace_back(previous, next);
                previous = next;
            }
        }
        QPen pen(channel.color);
        pen.setWidthF(LineWidth);
        painter->setPen(pen);
        painter->drawLines(segments.data(), static_cast<int>(segments.size()));
        pen.setWidthF(LoneValueDiameter);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawPoints(loneValues.data(), static_cast<int>(loneValues.size()));
    }
    painter->restore();
}

}  // namespace kvelt
