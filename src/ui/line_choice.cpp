/*
 * Reads the port and then the speed from their combo boxes, stopping at the first one without a
 * selection.
 */
#include "ui/line_choice.h"

#include "common/cp1251.h"
#include "common/number_readers.h"

namespace kvelt {

std::optional<ChosenLine> takeChosenLine(Workspace& workspace, Controls& controls) {
    int portIndex = controls.selectedIndex(PortCombo);
    if (portIndex < 0) {
        controls.showMessage("Укажите номер порта"_cp);
        return std::nullopt;
    }
    ChosenLine line;
    line.portName = controls.itemText(PortCombo, portIndex);
    // Settings keep the position in the combo box, not the name, so reordering the items changes
    // what a stored index means.
    workspace.settings.portIndex = portIndex;

    int speedIndex = controls.selectedIndex(SpeedCombo);
    if (speedIndex < 0) {
        controls.showMessage("Укажите скорость обмена"_cp);
        return std::nullopt;
    }
    line.speed = static_cast<uint32_t>(readInteger(controls.itemText(SpeedCombo, speedIndex)));
    workspace.settings.speedIndex = speedIndex;
    return line;
}

}  // namespace kvelt
