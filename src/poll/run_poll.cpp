#include "poll/run_poll.h"

#include "poll/poll_run.h"

namespace kvelt {

namespace {

// After the close reply, after the sign-on gave up, or on a state without action.
void endPoll(PollRun& run) {
    Poll& poll = run.poll;
    poll.meterClock = run.clock.toLocal(poll.meterClockTime);
    poll.state = StartState;
    poll.retries = 0;
    if (!run.scanMode) {
        run.advanceProgress();
        run.window.setProgressPosition(poll.progressLow);
        run.window.disableProgress();
    }
}

}  // namespace

void runPoll(Workspace& workspace, PollWindow& window, bool scanMode) {
    PollRun run(workspace, window, scanMode);
    for (;;) {
        switch (run.poll.state) {
        case StartState: startPoll(run); break;
        case SignOnReplyState: handleSignOnReply(run); break;
        case ProfileDayReplyState: handleProfileDayReply(run); break;
        case FinishingState: sendCloseRequest(run); break;
        case CloseReplyState: handleCloseReply(run); break;
        case IdentityReplyState: handleIdentityReply(run); break;
        case DayEnergyReplyState: handleDayEnergyReply(run); break;
        case EnergyReplyState: handleEnergyReply(run); break;
        case ClockCheckReplyState: handleClockCheckReply(run); break;
        case ClockWriteReplyState: handleClockWriteReply(run); break;
        default: endPoll(run); return;
        }
    }
}

}  // namespace kvelt
