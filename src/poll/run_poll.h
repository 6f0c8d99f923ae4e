#pragma once

#include "poll/poll_window.h"
#include "poll/workspace.h"

namespace kvelt {

// One complete conversation with the meter of the current modem number over the open link:
// read mode (scanMode false) signs on, reads totals, identity, load profile, dated totals,
// checks the clock and signs off; scan mode only signs on, reads the identity and signs off.
// Runs to its end; the outcome is in workspace.poll.result. Leaves state and retries 0.
void runPoll(Workspace& workspace, PollWindow& window, bool scanMode);

}  // namespace kvelt
