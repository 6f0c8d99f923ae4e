#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kvelt_version.h"
#include "ui/controls.h"

namespace kvelt {

// The main window's layout as the dialog describes it: every control in tab order and every
// label, with positions and sizes in dialog units. Texts are UTF-8: this is the window's edge.

// A rectangle in dialog units: x, y, width, height.
struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

enum class ControlKind : uint8_t { PushButton, EditField, ListBox, ComboBox, CheckBox, ProgressBar };

// Styles of a control that change its behaviour, combined as bits.
enum ControlStyle : uint8_t {
    NoStyle = 0,
    SortedAsText = 1,      // list box: lines kept sorted as text
    NoSelection = 2,       // list box: only displays lines
    VerticalScroll = 4,    // list box: vertical scroll bar
    HorizontalScroll = 8,  // list box: horizontal scroll bar
    SkippedByTab = 16,     // not reached with the Tab key
};

struct ControlLayout {
    ControlId id;
    ControlKind kind;
    const char* caption;  // push buttons and check boxes; empty for the others
    DialogRect rect;      // combo boxes: the height includes the dropped-down list
    uint8_t styles;
};

// A label of its own. A width of 0 means "as wide as its text".
struct LabelLayout {
    const char* text;
    DialogRect rect;
};

inline constexpr int MainDialogWidth = 478;
inline constexpr int MainDialogHeight = 405;

// The program's name, the title of its message boxes.
inline constexpr const char* ProgramName = "Kvelt";

// The name and version every place shows them, the version that of the build's project.
inline std::string programNameAndVersion() { return std::string(ProgramName) + " " + std::string(KveltVersion); }

// The window's title: the program's name and version, then what it is for.
inline std::string mainDialogCaption() {
    return programNameAndVersion() + " Формирование файлов обмена ЖМТ с Тирна Центром";
}

// The item of the window's system menu that opens the About box.
inline std::string aboutItemText() { return std::string("&About ") + ProgramName + "..."; }

// Every control, in tab order.
std::span<const ControlLayout> mainDialogControls();
// The labels beside the controls, the headings and the separator lines.
std::span<const LabelLayout> mainDialogLabels();
// The fixed items of a combo box; empty for any other control.
std::span<const char* const> comboItems(ControlId id);
// The widest text the program puts into an edit field or a one-line list, for the control
// to be made wide enough for it at the font in use; empty for the other controls, whose
// caption is their text, and for the lists that scroll or show a path in a tool tip.
const char* widestShownText(ControlId id);

// The About box.
inline std::string aboutCaption() { return std::string("About ") + ProgramName; }
inline std::string aboutText() { return programNameAndVersion(); }
inline constexpr int AboutWidth = 235;
inline constexpr int AboutHeight = 55;
inline constexpr DialogRect AboutIconRect{11, 17, 20, 20};
inline constexpr DialogRect AboutTextRect{40, 10, 119, 8};
inline constexpr DialogRect AboutOkRect{178, 7, 50, 14};

}  // namespace kvelt
