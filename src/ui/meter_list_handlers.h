#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// The handlers of the list of meters (1023) and of the serial-number (1028) and
// modem-number (1004) fields. Setting 1028 or 1004 runs that field's text-changed handler
// at once, so these handlers nest through one another exactly as the window's do.

// 1023 selection changed: shows the chosen meter and its register entry.
void selectMeter(Workspace& workspace, Controls& controls);

// 1028 text changed: shows the values of the meter with that number, or the defaults.
void serialNumberTyped(Workspace& workspace, Controls& controls);

// 1028 focus lost: takes the meter with that number, adding it to the register when new.
void serialNumberConfirmed(Workspace& workspace, Controls& controls);

// 1004 text changed: blanks the results of the last poll or view and stores the modem
// number of the current meter; a third character is cut off.
void modemNumberTyped(Workspace& workspace, Controls& controls);

// "Все приборы", and the list at opening: the serial numbers of the register in table order.
void listAllMeters(Workspace& workspace, Controls& controls);

// "Удалить из списка": removes the selected meter after the operator's Yes, then blanks the
// meter's fields.
void removeMeter(Workspace& workspace, Controls& controls);

}  // namespace kvelt
