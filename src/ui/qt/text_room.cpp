#include "ui/qt/text_room.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>

namespace kvelt {

namespace {

int advance(const QWidget& control, const QString& text) {
    return QFontMetrics(control.font()).size(Qt::TextShowMnemonic, text).width();
}

int pixelMetric(const QWidget& control, QStyle::PixelMetric metric) {
    return control.style()->pixelMetric(metric, nullptr, &control);
}

// A line edit keeps two pixels between its frame and its text on either side, and the cursor
// after the last character.
constexpr int LineEditSideMargin = 2;

}  // namespace

int widthForText(const QWidget& control, const QString& text) {
    if (qobject_cast<const QPushButton*>(&control))
        return advance(control, text) + pixelMetric(control, QStyle::PM_ButtonMargin) +
               2 * pixelMetric(control, QStyle::PM_DefaultFrameWidth);
    // The indicator, the spacing after it and the caption, as the style sizes them.
    if (auto* box = qobject_cast<const QCheckBox*>(&control)) return box->sizeHint().width();
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) {
        QMargins margins = edit->textMargins();
        int frame = edit->hasFrame() ? pixelMetric(control, QStyle::PM_DefaultFrameWidth) : 0;
        return advance(control, text) + 2 * LineEditSideMargin + margins.left() + margins.right() + 2 * frame +
               pixelMetric(control, QStyle::PM_TextCursorWidth);
    }
    if (auto* list = qobject_cast<const QListWidget*>(&control)) {
        // A line is drawn inside the focus frame's margin and one pixel more on either side.
        int lineMargin = pixelMetric(control, QStyle::PM_FocusFrameHMargin) + 1;
        int scrollBar = list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                            ? 0
                            : pixelMetric(control, QStyle::PM_ScrollBarExtent);
        return advance(control, text) + 2 * lineMargin + 2 * list->frameWidth() + scrollBar;
    }
    return 0;
}

}  // namespace kvelt
