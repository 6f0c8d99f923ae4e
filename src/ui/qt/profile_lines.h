#pragma once

#include <array>
#include <vector>

#include <QChart>
#include <QColor>
#include <QGraphicsItem>
#include <QLineSeries>

namespace kvelt {

// Consecutive values of a channel, between two blanks: points [first, first + count) of the
// channel's series.
struct PointRun {
    int first = 0;
    int count = 0;
};

// The channel lines of the load profile chart, drawn over its plot area. A line series joins
// every point it holds, and one series per run between blanks made a chart of scattered
// blanks cost a series, a graphics item and a legend entry per run. So each channel keeps one
// series with all its values (for the axes, the legend, the tooltips and its visibility) that
// draws nothing itself, and this item draws each run, a dot for a value alone between two
// blanks, and the dashed day boundaries: one item whatever the blanks.
class ProfileLines : public QGraphicsItem {
public:
    struct Channel {
        QLineSeries* series = nullptr;  // not drawn while hidden
        std::vector<PointRun> runs;
        QColor color;
    };

    // boundaries: the moments (ms since 1970) of the dashed vertical lines.
    ProfileLines(QChart& chart, std::vector<Channel> channels, std::vector<qint64> boundaries);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // To be called when the plot area moves or resizes, before it is painted again.
    void plotAreaChanged();

private:
    QChart& chart_;
    std::vector<Channel> channels_;
    std::vector<qint64> boundaries_;
};

}  // namespace kvelt
