#pragma once

#include <QString>

class QWidget;

namespace kvelt {

// The width, in pixels, a control of the dialog needs to show a text whole at its own font:
// the text's advance with the style's frame and padding around it (and a list's scroll bar
// where it may show one). Push buttons, line edits and list boxes; a check box needs the
// width of its own caption whatever the text; 0 for any other widget.
int widthForText(const QWidget& control, const QString& text);

}  // namespace kvelt
