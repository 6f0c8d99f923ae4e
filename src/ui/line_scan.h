#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// "Сканирование объекта". True when the line was opened and probed; false when a message
// stopped the scan before.
bool scanLine(Workspace& workspace, Controls& controls);

}  // namespace kvelt
