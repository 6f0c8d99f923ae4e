#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"
#include "ui/scan_outcome.h"

namespace kvelt {

// "Сканирование объекта": what it found, or why a message stopped it before it probed.
ScanOutcome scanLine(Workspace& workspace, Controls& controls);

}  // namespace kvelt
