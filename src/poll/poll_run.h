#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "poll/poll_window.h"
#include "poll/workspace.h"

namespace kvelt {

// One run of the poll machine: the records it works on and the helpers every stage shares.
struct PollRun {
    PollRun(Workspace& workspace, PollWindow& window, bool scanMode)
        : workspace(workspace), window(window), scanMode(scanMode), poll(workspace.poll),
          link(workspace.link), profile(workspace.profile), clock(workspace.clock) {}

    Workspace& workspace;
    PollWindow& window;
    bool scanMode;
    Poll& poll;
    LinkState& link;
    ExchangeImage& profile;
    const Clock& clock;

    // Read mode only: moves progress bar 1041 on by one step.
    void advanceProgress();
    // The computer clock into pollClockTime and pollClock.
    void takeComputerClock();
    // Sends the request built in the request frame as a new request: reply counters
    // cleared, state set to the one that handles the reply, then the exchange.
    void sendRequest(PollState replyState, bool appendChecksum, int32_t readSize);
    // Builds and sends one of the three-character commands with replyReadSize.
    void sendCommand(std::string_view command, PollState replyState);
    // Puts a zero byte after the received bytes and gives the reply as a text.
    char* terminatedReply();
};

// A signed 32-bit number as decimal text.
struct DecimalText {
    char text[12] = {};
    std::size_t length = 0;
    std::string_view view() const { return {text, length}; }
};
DecimalText decimalText(int32_t value);

// Sign-on, identity and close (session_stage.cpp).
void startPoll(PollRun& run);
void handleSignOnReply(PollRun& run);
// Parses the reply to "0:1": serial number and its text, version, clock, interval.
void readMeterIdentity(PollRun& run);
// A reply to "0:1" (identity or clock check): a failed one is asked again while retries
// stay within retryLimit, then the poll finishes with its status; an accepted one is
// parsed with readMeterIdentity. True when accepted.
bool takeIdentityReply(PollRun& run, uint8_t retryLimit, PollState replyState);
void sendIdentityRequest(PollRun& run);
void handleIdentityReply(PollRun& run);
void enterClockStage(PollRun& run);
void sendCloseRequest(PollRun& run);
void handleCloseReply(PollRun& run);

// Energy totals, dated totals and the readings record (readings_stage.cpp).
void sendEnergyRequest(PollRun& run);
void handleEnergyReply(PollRun& run);
void sendDayEnergyRequest(PollRun& run);
void handleDayEnergyReply(PollRun& run);

// Load profile (profile_stage.cpp).
void startProfile(PollRun& run);
void handleProfileDayReply(PollRun& run);
void writeProfileReport(PollRun& run);

// Clock check and correction (clock_stage.cpp).
void sendClockCheckRequest(PollRun& run);
void handleClockCheckReply(PollRun& run);
void handleClockWriteReply(PollRun& run);

}  // namespace kvelt
