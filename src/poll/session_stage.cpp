// Sign-on, identity and serial-number check, the clock-stage junction and the close.

#include <cstring>

#include "common/cp1251.h"
#include "link/exchange.h"
#include "link/reply_parsers.h"
#include "link/requests.h"
#include "poll/poll_run.h"

namespace kvelt {

namespace {

constexpr int32_t SignOnReadSize = 20;
constexpr uint8_t DefaultIntervalMin = 30;
// Compared after the count is raised: the first sign-on plus 5 repeats, 6 in all.
constexpr uint8_t SignOnAttemptsAfterFirst = 5;
// Compared before the count is raised: counts 0 to 5 each allow a repeat, so 6 repeats follow the
// first request, 7 in all.
constexpr uint8_t IdentityRetries = 5;
constexpr uint8_t CloseRetries = 5;

void sendSignOn(PollRun& run) {
    buildSignOnRequest(run.link, run.poll.modemNumber);
    run.sendRequest(PollState::SignOnReply, false, SignOnReadSize);
}

// The modem number as the sign-on carries it: a single character gets a leading zero.
void copyModemNumber(Poll& poll, const CurrentMeter& meter) {
    // The bound leaves out the field's last byte, so an unterminated number is cut there instead
    // of being read past its end. An empty number is copied as an empty string.
    std::size_t length = strnlen(meter.modemNumber, sizeof meter.modemNumber - 1);
    if (length == 1) {
        poll.modemNumber[0] = '0';
        poll.modemNumber[1] = meter.modemNumber[0];
        poll.modemNumber[2] = '\0';
    } else {
        std::memcpy(poll.modemNumber, meter.modemNumber, length);
        poll.modemNumber[length] = '\0';
    }
}

}  // namespace

// Sets up the progress bar in read mode, then clears the last result and retry count before the
// first sign-on. Its copy of the modem number is the one that sign-on repeats and the reply check
// use.
void startPoll(PollRun& run) {
    Poll& poll = run.poll;
    if (!run.scanMode) {
        int low = 0, high = 0;
        run.window.progressRange(low, high);
        run.window.setProgressPosition(low);
        poll.progressLow = low;
        if (poll.clockOnly) {
            poll.progressStep = (high - low) / 4;
        } else {
            // With a range of 0 to 100 and a depth of 30 there are 38 steps, and 100 / 38 + 1
            // gives 3 a step. The added 1 keeps the step above zero when the range is shorter than
            // the step count. A depth of -8 would make the divisor zero, hence the test.
            unsigned steps = static_cast<unsigned>(poll.depth + 8);
            poll.progressStep = steps == 0 ? 0
                : static_cast<int32_t>(static_cast<unsigned>(high - low) / steps + 1);
        }
    }
    poll.result = PollResult::Success;
    poll.retries = 0;
    copyModemNumber(poll, run.workspace.meter);
    sendSignOn(run);
}

void handleSignOnReply(PollRun& run) {
    Poll& poll = run.poll;
    bool identified = false;
    // Silence skips the check and counts as a failed attempt, just as a wrong reply does.
    if (run.link.receivedCount >= 1) {
        run.advanceProgress();
        identified = checkSignOnReply(run.link, poll.modemNumber);
    }
    if (!identified) {
        ++poll.retries;
        if (poll.retries > SignOnAttemptsAfterFirst) {
            poll.result = PollResult::NoAnswer;
            poll.state = PollState::End;  // no close request: nobody answered
        } else {
            sendSignOn(run);
        }
        return;
    }
    poll.retries = 0;
    // The sign-on bytes are dropped before the next request is sent.
    run.link.receivedCount = 0;
    run.link.blockStart = 0;
    run.takeComputerClock();
    // Three ways on: a scan goes straight to the identity, a clock-only poll to the clock check,
    // and a full read to the energy totals, which lead to the identity in their turn.
    if (run.scanMode) {
        sendIdentityRequest(run);
    } else if (poll.clockOnly) {
        run.workspace.logText.clear();
        run.sendCommand("0:1", PollState::ClockCheckReply);
    } else {
        sendEnergyRequest(run);
    }
}

void readMeterIdentity(PollRun& run) {
    Poll& poll = run.poll;
    ReplyContext context = run.workspace.replyContext();
    parseMeterInfoReply(context, run.terminatedReply());
    DecimalText serial = decimalText(run.workspace.meter.serialNumber);
    // The extra byte carries the terminating null, which handleIdentityReply relies on when it
    // makes a string_view of this text.
    std::memcpy(poll.serialText, serial.text, serial.length + 1);
    // An interval of 0 is taken as the meter's blank field is: half-hours. The profile
    // divides the day by it, and the exchange header carries it.
    if (poll.profileIntervalMin == 0) poll.profileIntervalMin = DefaultIntervalMin;
}

void sendIdentityRequest(PollRun& run) {
    // The energy stage can give up with the count at 6. Kept, it would make takeIdentityReply fail
    // on the first bad reply without a repeat.
    run.poll.retries = 0;
    run.sendCommand("0:1", PollState::IdentityReply);
}

// True means the identity has been read. On false the next step is already arranged, either a
// repeat that comes back in replyState or the close, so the caller must return without changing
// the state.
bool takeIdentityReply(PollRun& run, uint8_t retryLimit, PollState replyState) {
    Poll& poll = run.poll;
    ReplyStatus status = classifyReply(run.link);
    if (status != ReplyStatus::Ok) {
        if (poll.retries <= retryLimit) {
            ++poll.retries;
            run.sendCommand("0:1", replyState);
        } else {
            poll.result = pollResultOf(status);
            poll.state = PollState::Finishing;
        }
        return false;
    }
    poll.retries = 0;
    run.advanceProgress();
    readMeterIdentity(run);
    return true;
}

void handleIdentityReply(PollRun& run) {
    Poll& poll = run.poll;
    if (!takeIdentityReply(run, IdentityRetries, PollState::IdentityReply)) return;
    std::string_view serial(poll.serialText);

    // A scan ends here with the identity read; it compares no serial number and starts no profile.
    if (run.scanMode) {
        poll.state = PollState::Finishing;
        return;
    }
    // The texts are compared character by character, so an extra space in the expected serial is a
    // mismatch too. The session log is started only after this check passes.
    if (run.window.expectedSerialText() != serial) {
        LogText message;
        message.assign("Несоответствие модемного номера и серийного.На линии счетчик - "_cp);
        message.append(serial);
        run.window.showMessage(message.view());
        poll.result = PollResult::SerialMismatch;
        poll.state = PollState::Finishing;
        return;
    }
    LogText& log = run.workspace.logText;
    log.assign("Открыт сеанс связи с ЖМТ N - "_cp);
    log.append(serial);
    log.append("\n\r");
    if (poll.meterClock.yearSince1900 == NoYearMark) {
        poll.result = PollResult::ClockLost;
        poll.state = PollState::Finishing;
        return;
    }
    startProfile(run);
}

// Anything stored in the exchange image makes the poll a success, whatever result was set before.
// With nothing stored, only NoProfile goes on to the clock check, and it keeps that result; other
// outcomes go straight to the close.
void enterClockStage(PollRun& run) {
    Poll& poll = run.poll;
    poll.retries = 0;
    if (run.profile.contentFlags != 0) {
        poll.result = PollResult::Success;
    } else if (poll.result != PollResult::NoProfile) {
        poll.state = PollState::Finishing;
        return;
    }
    run.takeComputerClock();
    poll.clockOutcome = ClockOutcome::NoCorrection;
    sendClockCheckRequest(run);
}

void sendCloseRequest(PollRun& run) {
    run.poll.retries = 0;
    buildBreakRequest(run.link);
    run.sendRequest(PollState::CloseReply, true, run.link.replyReadSize);
}

void handleCloseReply(PollRun& run) {
    Poll& poll = run.poll;
    const uint8_t* reply = run.link.replyBuffer;
    // An Ack anywhere among the received bytes is enough. Running out of repeats also leads to End
    // and leaves the poll's result as it was.
    if (std::memchr(reply, Ack, run.link.receivedCount) != nullptr ||
        poll.retries > CloseRetries) {
        poll.state = PollState::End;
        return;
    }
    // The request is rebuilt here because sendCloseRequest would zero the count, and a silent
    // meter would then be asked without end.
    ++poll.retries;
    buildBreakRequest(run.link);
    run.sendRequest(PollState::CloseReply, true, run.link.replyReadSize);
}

}  // namespace kvelt
