#pragma once

namespace kvelt {

class MainDialog;

// Gives every control of the main dialog an accessible name taken from its label (a
// button's or a box's own caption, the label beside a field or a list) and makes each label
// the buddy of its field, so that screen readers announce the controls by what they show.
void nameControlsForAccessibility(MainDialog& dialog);

}  // namespace kvelt
