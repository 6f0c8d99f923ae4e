#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// "Чтение счетчика" and a double click on the meter list. True when the poll ran (whatever
// its result); false when a message stopped the command before it.
bool readMeter(Workspace& workspace, Controls& controls);

}  // namespace kvelt
