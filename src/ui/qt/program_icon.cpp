/*
 * Draws the program icon as vector shapes, so each size is rendered from the same coordinates
 * rather than resampled from one bitmap. Shapes go from back to front, later ones covering earlier
 * ones.
 */
#include "ui/qt/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kvelt {

// Draws in coordinates of a 32 x 32 grid; packaging/icons/kvelt.svg is the same drawing.
QImage programIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; the area outside the rounded case keeps this
    // transparency.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at 16 pixels the factor is 0.5 and the 1.2 outline becomes 0.6.
    painter.scale(size / 32.0, size / 32.0);

    // The meter's case.
    painter.setPen(QPen(QColor(0x1b, 0x2f, 0x4a), 1.2));
    painter.setBrush(QColor(0x2d, 0x5d, 0x8f));
    painter.drawRoundedRect(QRectF(2, 1.5, 28, 29), 5, 5);

    // The counter window with its digit wheels.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf1, 0xe6));
    painter.drawRoundedRect(QRectF(5.5, 5, 21, 8), 1.5, 1.5);
    painter.setBrush(QColor(0x22, 0x22, 0x22));
    for (int wheel = 0; wheel < 5; ++wheel)
        painter.drawRect(QRectF(7 + wheel * 3.8, 6.5, 2.6, 5));
    // Repaints the fifth wheel, at x = 22.2, in red.
    painter.setBrush(QColor(0xc0, 0x20, 0x20));
    painter.drawRect(QRectF(7 + 4 * 3.8, 6.5, 2.6, 5));

    // The lightning bolt.
    QPainterPath bolt;
    bolt.moveTo(18.5, 14.5);
    bolt.lineTo(10.5, 23.5);
    bolt.lineTo(15.5, 23.5);
    bolt.lineTo(13.0, 29.0);
    bolt.lineTo(21.5, 19.5);
    bolt.lineTo(16.5, 19.5);
    bolt.closeSubpath();
    painter.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 0.8));
    painter.setBrush(QColor(0xff, 0xc8, 0x1e));
    painter.drawPath(bolt);
    painter.end();
    return image;
}

QIcon programIcon() {
    QIcon icon;
    // QPixmap needs a QGuiApplication, so call this after creating one.
    for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(programIconImage(size)));
    return icon;
}

}  // namespace kvelt
