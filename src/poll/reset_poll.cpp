/*
 * Returns the poll record to its starting state, empties the exchange image's day count and flags,
 * then recomputes the scale factors.
 */
#include "link/reply_parsers.h"
#include "poll/poll_record.h"

namespace kvelt {

void resetPoll(Poll& poll, ExchangeImage& profile) {
    poll.state = PollState::Start;
    poll.retries = 0;
    poll.result = PollResult::Success;
    poll.profileIntervalMin = 0;
    poll.lastRecordTime = 0;
    profile.dayCount = 0;
    profile.contentFlags = 0;
    profile.exchangeReady = 0;
    computeScaleFactors(poll);
}

}  // namespace kvelt
