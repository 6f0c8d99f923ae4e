#pragma once

#include <cstdint>

#include "common/exchange_image.h"
#include "link/link_state.h"
#include "link/meter_readout.h"

namespace kvelt {

// Outcome of a poll, an 8-bit code. The values 1..3 are the ReplyStatus of the last failed
// reply, passed on unchanged when a step gives up.
enum class PollResult : uint8_t {
    Success = 0,
    NoAnswer = 1,
    NotAccepted = 2,
    ChecksumError = 3,
    ClockSetError = 5,
    NoProfile = 6,
    ProtocolError = 11,
    ClockLost = 14,
    SerialMismatch = 20,
};

// The poll's outcome when it gives up on a failed reply: the reply's own code, passed on
// unchanged (ReplyStatus::Ok is no failure and gives Success).
constexpr PollResult pollResultOf(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::Ok: return PollResult::Success;
    case ReplyStatus::NoReply: return PollResult::NoAnswer;
    case ReplyStatus::RequestRejected: return PollResult::NotAccepted;
    case ReplyStatus::ChecksumMismatch: return PollResult::ChecksumError;
    }
    return PollResult::ProtocolError;
}

// What the clock stage found and did. The value 3 is not used.
enum class ClockOutcome : int32_t {
    NoCorrection = 0,
    Corrected = 1,
    Forbidden = 2,
    AtBoundary = 4,
    CorrectionFailed = 5,
};

// The numbered states of the poll machine: each handles the reply to the request sent
// before it. Numbers without an action (2, 7, 9, 10, 11 and above 14) end the poll.
enum class PollState : uint8_t {
    Start = 0,
    SignOnReply = 1,
    ProfileDayReply = 3,
    Finishing = 4,
    CloseReply = 5,
    IdentityReply = 6,
    DayEnergyReply = 8,
    EnergyReply = 12,
    ClockCheckReply = 13,
    ClockWriteReply = 14,
    End = 15,
};

// The single record of the poll machine. The exchange bookkeeping (exchangeLength,
// contentFlags, dayCount, exchangeReady) lives in the ExchangeImage it describes.
struct Poll : MeterReadout {
    PollState state = PollState::Start;
    uint8_t retries = 0;
    PollResult result = PollResult::Success;
    int32_t progressStep = 0;      // advance of the progress bar per step, read mode only
    int32_t progressLow = 0;       // lower bound of the progress bar, taken at the start

    char modemNumber[3] = {};      // taken at the start; at least two characters
    char serialText[12] = {};      // the serial number read from the meter, in decimal

    // Inputs the read command sets before a poll.
    uint8_t clockOnly = 0;         // box 1020: only check and correct the meter clock
    uint8_t syncMode = 0;          // box 1053: write the computer time beyond 1200 s
    int32_t depth = 0;             // profile depth in days; lowered for each refused day

    // Load profile.
    char dayStatus = 0;            // of the day being read: '.', '0' or '2'
    int32_t lastRecordTime = 0;    // end of the last complete profile interval
    int32_t recordCount = 0;       // intervals stored so far in the poll
    uint8_t backfillPhase = 0;     // lastRecordTime moves only while it is 0
    uint8_t daysToRead = 0;        // day requests planned, 1..61
    uint8_t daysDone = 0;          // days finished or written off
    int32_t dayTime = 0;           // a calendar time within the day being requested
    int32_t lineKind = 0;          // position of the current line in the day, 1 = first
    int32_t lastKind = 0;          // the lineKind after which the day is complete
    int32_t failedBytes = 0;       // bytes of failed attempts at the current day
    int32_t dayFirstRecord = 0;    // record position of the current day's first line
    uint8_t replyFresh = 0;        // the reply in hand follows a request, not a read-more
    uint8_t profileCut = 0;        // the profile stopped because the buffer was full
    int32_t daysLeft = 0;          // depth - dayCount + 1, after the profile's report
    char daysLeftText[12] = {};    // the same in decimal

    // Clock check and correction.
    ClockOutcome clockOutcome = ClockOutcome::NoCorrection;
    int32_t clockDeviation = 0;    // seconds, computer minus meter, left after the stage
    int32_t waitMinutes = 0;       // until a correction at a half-hour boundary may be tried
    int32_t clockCheckTime = 0;    // the computer time the meter clock was compared with
    int32_t correctionFrom = 0;    // meter clock before the write
    int32_t correctionTo = 0;      // the time written
};

// Prepares a read: state, retries and result back to the start, the profile bookkeeping
// cleared, the channel scales computed. Fields not named here keep their values.
void resetPoll(Poll& poll, ExchangeImage& profile);

}  // namespace kvelt
