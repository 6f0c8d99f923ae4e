/*
 * Carries the request path the poll stages share: sendCommand builds a frame and hands it to
 * sendRequest, which sets the state for the reply before the exchange starts.
 */
#include "poll/poll_run.h"

#include <charconv>

#include "link/exchange.h"
#include "link/requests.h"

namespace kvelt {

void PollRun::advanceProgress() {
    if (!scanMode) window.stepProgress(static_cast<int16_t>(poll.progressStep));
}

void PollRun::takeComputerClock() {
    poll.pollClockTime = clock.now();
    poll.pollClock = clock.toLocal(poll.pollClockTime);
}

void PollRun::sendRequest(PollState replyState, bool appendChecksum, int32_t readSize) {
    // A profile read-more calls exchangeFrame directly instead, so these counters carry over into
    // it.
    link.receivedCount = 0;
    link.blockStart = 0;
    poll.state = replyState;
    exchangeFrame(link, appendChecksum, readSize);
}

void PollRun::sendCommand(std::string_view command, PollState replyState) {
    buildCommandRequest(link, command);
    sendRequest(replyState, true, link.replyReadSize);
}

char* PollRun::terminatedReply() {
    // At ReplySize or more received bytes, the zero goes to index ReplySize - 1, overwriting what
    // was there.
    std::size_t end = link.receivedCount < LinkState::ReplySize ? link.receivedCount
                                                                : LinkState::ReplySize - 1;
    link.replyBuffer[end] = 0;
    return reinterpret_cast<char*>(link.replyBuffer);
}

DecimalText decimalText(int32_t value) {
    DecimalText out;
    // The longest value, -2147483648, takes 11 characters, exactly what remains beside the closing
    // zero.
    auto [end, error] = std::to_chars(out.text, out.text + sizeof out.text - 1, value);
    out.length = error == std::errc{} ? static_cast<std::size_t>(end - out.text) : 0;
    out.text[out.length] = '\0';
    return out;
}

}  // namespace kvelt
