// Clock check and correction: the meter clock is read once more, compared with the
// computer clock and, within the operator's limits, set; the findings go to LogText.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/cp1251.h"
#include "common/time_codecs.h"
#include "link/exchange.h"
#include "link/reply_parsers.h"
#include "link/requests.h"
#include "poll/clock_decision.h"
#include "poll/poll_run.h"

namespace kvelt {

namespace {

constexpr uint8_t ClockCheckRetries = 3;
constexpr uint8_t ClockWriteAttemptsAfterFirst = 5;
constexpr int32_t ConfirmToleranceSec = 4;

// The stage's date-time text: formatDateTime without its line end.
std::string_view dateTimeText(const DateTimeText& text) {
    std::string_view view = text.view();
    return view.size() >= 2 ? view.substr(0, view.size() - 2) : view;
}

// The stage's findings in the log text; reads the poll and changes nothing of it.
void writeClockTexts(LogText& log, const Poll& poll, const Clock& clock) {
    if (log.empty()) {
        log.append(" Номер счетчика - "_cp);
        log.append(poll.serialText);
        log.append("\n\r");
    }
    if (poll.syncMode) log.append("Режим синхронизации времени \n\r"_cp);

    switch (poll.clockOutcome) {
    case ClockOutcome::Corrected: {
        DateTimeText from = formatDateTime(clock.toLocal(poll.meterClockTime));
        DateTimeText to = formatDateTime(poll.pollClock);
        log.append(" Проведена коррекция времени с "_cp);
        log.append(dateTimeText(from));
        log.append(" на "_cp);
        log.append(dateTimeText(to));
        log.append("\n\r");
        log.append("\n\r");
        return;
    }
    case ClockOutcome::Forbidden:
        log.append(" Коррекция запрещена.\n\r"_cp);
        log.append(" Коррекция времени не проводится.\n\r "_cp);
        break;
    case ClockOutcome::AtBoundary:
        log.append(" Граница диапазона."_cp);
        log.append(" Для проведения коррекции времени повторите запуск задания через "_cp);
        log.append(decimalText(poll.waitMinutes == 0 ? 1 : poll.waitMinutes).view());
        log.append(" минут.\n\r"_cp);
        break;
    case ClockOutcome::CorrectionFailed:
        log.append(" Ошибка коррекции времени.\n\r"_cp);
        log.append(" Коррекция времени не проводится.\n\r "_cp);
        break;
    case ClockOutcome::NoCorrection:
        log.append(" Коррекция времени не проводится.\n\r "_cp);
        break;
    }
    log.append(" Время компьютера\u00A0 - "_cp);
    log.append(dateTimeText(formatDateTime(poll.pollClock)));
    log.append(" Время счетчика\u00A0 - "_cp);
    log.append(dateTimeText(formatDateTime(poll.meterClock)));
    log.append("\n\r");
}

// The stage's end: without a write the computer clock is taken once more for the texts;
// after a confirmed write the meter clock is the time written, from the texts on.
void endClockStage(PollRun& run) {
    Poll& poll = run.poll;
    run.advanceProgress();
    bool corrected = poll.clockOutcome == ClockOutcome::Corrected;
    if (!corrected) poll.pollClock = run.clock.toLocal(run.clock.now());
    writeClockTexts(run.workspace.logText, poll, run.clock);
    if (corrected) {
        poll.meterClockTime = poll.correctionTo;
        poll.meterClock = run.clock.toLocal(poll.meterClockTime);
    }
    poll.state = PollState::Finishing;
}

// Seconds from earlier to later, held to the 32-bit range: a meter clock read from a
// damaged reply may lie a century away from the computer's.
int32_t secondsBetween(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{later} - earlier, INT32_MIN, INT32_MAX));
}

// The stage ends without a (confirmed) write: the deviation stays as found.
void finishWithoutWrite(PollRun& run) {
    run.poll.clockDeviation = secondsBetween(run.poll.clockCheckTime, run.poll.meterClockTime);
    endClockStage(run);
}

void confirmWrite(PollRun& run) {
    Poll& poll = run.poll;
    poll.clockOutcome = ClockOutcome::Corrected;
    poll.clockDeviation = secondsBetween(poll.clockCheckTime, poll.correctionTo);
    poll.result = PollResult::Success;
    poll.retries = 0;
    endClockStage(run);
}

void sendClockWrite(PollRun& run) {
    Poll& poll = run.poll;
    poll.retries = 0;
    poll.correctionFrom = poll.meterClockTime;
    poll.correctionTo = poll.pollClockTime;
    buildClockSetRequest(run.link, poll.pollClock);
    run.sendRequest(PollState::ClockWriteReply, true, run.link.replyReadSize);
}

// The clock write is repeated with the frame as it was sent, checksum included.
void resendClockWrite(PollRun& run) {
    run.sendRequest(PollState::ClockWriteReply, false, run.link.replyReadSize);
}

}  // namespace

void sendClockCheckRequest(PollRun& run) {
    run.sendCommand("0:1", PollState::ClockCheckReply);
}

void handleClockCheckReply(PollRun& run) {
    Poll& poll = run.poll;
    // In clock-only mode this is the only identity reply: the texts name this meter.
    if (!takeIdentityReply(run, ClockCheckRetries, PollState::ClockCheckReply)) return;
    if (poll.meterClock.yearSince1900 == NoYearMark) {
        poll.result = PollResult::ClockLost;
        poll.state = PollState::Finishing;
        return;
    }

    poll.clockCheckTime = poll.pollClockTime;
    poll.waitMinutes = 0;
    poll.clockOutcome = ClockOutcome::NoCorrection;
    SettingsRecord& settings = run.workspace.settings;
    ClockCheckInput input;
    input.deviation = secondsBetween(poll.pollClockTime, poll.meterClockTime);
    input.meterMinute = poll.meterClock.minute;
    input.computerHour = poll.pollClock.hour;
    input.correctionAllowed = settings.correctionAllowed;
    input.minCorrectionSec = settings.minCorrectionSec;
    input.maxCorrectionSec = settings.maxCorrectionSec;
    input.syncMode = poll.syncMode != 0;
    ClockDecision decision = decideClockCorrection(input);
    settings.maxCorrectionSec = input.maxCorrectionSec;

    poll.clockOutcome = decision.outcome;
    poll.waitMinutes = decision.waitMinutes;
    if (!decision.write) {
        finishWithoutWrite(run);
        return;
    }
    if (decision.limited) {
        poll.pollClockTime = poll.meterClockTime + decision.correction;
        poll.pollClock = run.clock.toLocal(poll.pollClockTime);
    }
    sendClockWrite(run);
}

void handleClockWriteReply(PollRun& run) {
    Poll& poll = run.poll;
    LinkState& link = run.link;
    ReplyStatus status = classifyReply(link);
    if (status != ReplyStatus::Ok) {
        ++poll.retries;
        if (poll.retries > ClockWriteAttemptsAfterFirst) {
            poll.clockOutcome = ClockOutcome::CorrectionFailed;
            finishWithoutWrite(run);
        } else {
            resendClockWrite(run);
        }
        return;
    }
    if (link.receivedCount >= 2 && link.replyBuffer[link.receivedCount - 2] == Ack) {
        confirmWrite(run);
        return;
    }
    ReplyContext context = run.workspace.replyContext();
    int32_t meterTime = 0;
    bool present = parseClockReply(context, run.terminatedReply(), meterTime);
    if (poll.retries > ClockWriteAttemptsAfterFirst) {
        poll.result = PollResult::ClockSetError;
        poll.clockOutcome = ClockOutcome::CorrectionFailed;
        finishWithoutWrite(run);
        return;
    }
    // A reply without a time cannot confirm the write.
    if (present) poll.meterClock = run.clock.toLocal(meterTime);
    if (!present || std::llabs(int64_t{meterTime} - poll.correctionTo) > ConfirmToleranceSec) {
        ++poll.retries;
        resendClockWrite(run);
        return;
    }
    confirmWrite(run);
}

}  // namespace kvelt
