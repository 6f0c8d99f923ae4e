#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// "Чтение счетчика" and a double click on the meter list.
void readMeter(Workspace& workspace, Controls& controls);

}  // namespace kvelt
