#pragma once

#include <cstdint>
#include <string_view>

#include "poll/workspace.h"
#include "ui/controls.h"
#include "ui/read_outcome.h"

namespace kvelt {

// "Чтение счетчика" and a double click on the meter list: what the read did, shown in the
// window as it went.
ReadOutcome readMeter(Workspace& workspace, Controls& controls);

// The text of a failed poll for the log and list 1022, in code page 1251; none for a
// serial-number mismatch, whose text the poll has written itself.
std::string_view pollResultText(PollResult result);

}  // namespace kvelt
