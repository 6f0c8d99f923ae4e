/*
 * Measures a font once and turns dialog units into pixels with the two sizes kept from it, so
 * another font needs a new DialogUnits object.
 */
#include "ui/qt/dialog_units.h"

#include <QApplication>
#include <QFontMetrics>
#include <QString>

namespace kvelt {

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    // The average width is taken over the 52 Latin letters, rounded.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Adding 26, half of 52, rounds to nearest: an advance of 390 gives 416 / 52 = 8.
    averageCharWidth_ = (metrics.horizontalAdvance(letters) + 26) / 52;
    charHeight_ = metrics.height();
}

QRect DialogUnits::toPixels(const DialogRect& rect) const {
    return QRect(toPixelsX(rect.x), toPixelsY(rect.y), toPixelsX(rect.width),
                 toPixelsY(rect.height));
}

QFont dialogFont() { return QApplication::font(); }

}  // namespace kvelt
