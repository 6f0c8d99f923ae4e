#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// The handlers of the ratio fields, the poll parameters and "Выход".

// 1025, 1026, 1027 focus lost: the ratio of the current meter and of its register entry
// (an empty field gives 1).
void meterRatioLeft(Workspace& workspace, Controls& controls, ControlId field);

// 1038, 1039, 1040 focus lost: the ratio with which "Запись файла" rewrites an exchange
// file (an empty field gives 0); the register is not changed.
void readingsRatioLeft(Workspace& workspace, Controls& controls, ControlId field);

// ":::": the work folder from the folder browser; saved with the next save of the settings.
void chooseWorkFolder(Workspace& workspace, Controls& controls);

// 1006 focus lost: the reading depth, 0 or empty keeping the stored one, at most 45.
void depthLeft(Workspace& workspace, Controls& controls);

// 1010, 1014 focus lost: the correction limit as typed, saved at once.
void correctionLimitLeft(Workspace& workspace, Controls& controls, ControlId field);

// 1008 clicked: whether the clock may be corrected, with the enabling of the dependent
// controls; saved at once.
void correctionAllowedClicked(Workspace& workspace, Controls& controls);

// 1020 and 1053 clicked: synchronisation implies correction mode.
void clockModeClicked(Workspace& workspace, Controls& controls, ControlId box);

// 1045 clicked: shows the readings with or without KTI × KTU.
void readingsWithRatiosClicked(Workspace& workspace, Controls& controls);

// "Выход": saves the settings and closes with Ok, unless the save came out short.
void exitClicked(Workspace& workspace, Controls& controls);

}  // namespace kvelt
