#include "ui/qt/profile_lines.h"

#include <utility>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace kvelt {

namespace {

constexpr double LineWidth = 1.5;
constexpr double LoneValueRadius = 2.5;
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

    for (const Channel& channel : channels_) {
        if (!channel.series->isVisible()) continue;
        const QList<QPointF> points = channel.series->points();
        QPainterPath lines;
        QPainterPath loneValues;
        for (const PointRun& run : channel.runs) {
            QPointF start = chart_.mapToPosition(points[run.first], channel.series);
            if (run.count == 1) {
                loneValues.addEllipse(start, LoneValueRadius, LoneValueRadius);
                continue;
            }
            lines.moveTo(start);
            for (int i = run.first + 1; i < run.first + run.count; ++i)
                lines.lineTo(chart_.mapToPosition(points[i], channel.series));
        }
        QPen pen(channel.color);
        pen.setWidthF(LineWidth);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(lines);
        painter->setPen(Qt::NoPen);
        painter->setBrush(channel.color);
        painter->drawPath(loneValues);
    }
    painter->restore();
}

}  // namespace kvelt
