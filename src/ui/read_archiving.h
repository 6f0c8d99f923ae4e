#pragma once

#include "poll/workspace.h"
#include "ui/controls.h"
#include "ui/read_outcome.h"

namespace kvelt {

// After a read has safely written its exchange file: the file's image, still in the
// ExchangeImage, added to the archive beside the register. A failed add is told on the
// protocol list (1022) and left for the next import; the read's result stays as it is.
ArchiveOutcome archiveWrittenExchange(Workspace& workspace, Controls& controls, const ReadOutcome& read);

}  // namespace kvelt
