/*
 * Runs one meter conversation as a state machine. Each handler takes the reply its state was
 * waiting for and sets the next state, often by sending the next request. A state without a case,
 * such as End, falls to the default, where endPoll puts the state back to Start and the loop
 * returns, so the next call begins with a new sign-on.
 */
#include "poll/run_poll.h"

#include "poll/poll_run.h"

namespace kvelt {

namespace {

// After the close reply, after the sign-on gave up, or on a state without action.
void endPoll(PollRun& run) {
    Poll& poll = run.poll;
    poll.meterClock = run.clock.toLocal(poll.meterClockTime);
    poll.state = PollState::Start;
    poll.retries = 0;
    // Scan mode skips the progress bar here because startPoll didn't set its range either.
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
        case PollState::Start: startPoll(run); break;
        case PollState::SignOnReply: handleSignOnReply(run); break;
        case PollState::ProfileDayReply: handleProfileDayReply(run); break;
        case PollState::Finishing: sendCloseRequest(run); break;
        case PollState::CloseReply: handleCloseReply(run); break;
        case PollState::IdentityReply: handleIdentityReply(run); break;
        case PollState::DayEnergyReply: handleDayEnergyReply(run); break;
        case PollState::EnergyReply: handleEnergyReply(run); break;
        case PollState::ClockCheckReply: handleClockCheckReply(run); break;
        case PollState::ClockWriteReply: handleClockWriteReply(run); break;
        default: endPoll(run); return;
        }
    }
}

}  // namespace kvelt
