#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// "Сканирование объекта".
void scanLine(Workspace& workspace, Controls& controls);

}  // namespace kvelt
