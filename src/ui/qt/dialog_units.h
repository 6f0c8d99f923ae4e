#pragma once

#include <QFont>
#include <QRect>

#include "ui/qt/dialog_layout.h"

namespace kvelt {

// Dialog units scale with the dialog's font: a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int toPixelsX(int units) const { return scaled(units, averageCharWidth_, 4); }
    int toPixelsY(int units) const { return scaled(units, charHeight_, 8); }
    QRect toPixels(const DialogRect& rect) const;

    int averageCharWidth() const { return averageCharWidth_; }
    int charHeight() const { return charHeight_; }

private:
    // units * base / divisor, rounded to the nearest pixel.
    static int scaled(int units, int base, int divisor) {
        return (units * base + divisor / 2) / divisor;
    }

    int averageCharWidth_;
    int charHeight_;
};

// The dialog's font: the desktop's default, so that large fonts enlarge the whole dialog.
QFont dialogFont();

}  // namespace kvelt
