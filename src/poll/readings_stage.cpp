// Energy totals ("1:2" after the sign-on), dated totals ("1:3" after the profile) and the
// readings record that closes the exchange image.

#include "files/exchange_records.h"
#include "link/exchange.h"
#include "link/reply_fields.h"
#include "link/reply_parsers.h"
#include "link/requests.h"
#include "poll/poll_run.h"

namespace kvelt {

namespace {

constexpr uint8_t EnergyRetries = 5;
constexpr uint8_t DayEnergyAttemptsAfterFirst = 5;
// The dated totals and the readings record have one size.
constexpr int32_t ClosingRecordSize = static_cast<int32_t>(TotalsRecordSize);

// The current totals with the meter clock read at the identity request, at the end of
// the image; then the profile report and the clock stage.
void storeReadingsRecord(PollRun& run) {
    Poll& poll = run.poll;
    ExchangeImage& profile = run.profile;
    poll.retries = 0;
    // The profile stage leaves room for both closing records; the guard keeps it so.
    if (profile.exchangeLength >= 0 &&
        profile.exchangeLength + ClosingRecordSize <= static_cast<int32_t>(ExchangeImage::Size)) {
        const double* readings = run.workspace.meter.readings;
        writeTotalsRecord(profile.bytes + profile.exchangeLength, run.clock.toLocal(poll.meterClockTime),
                          {readings[0], readings[1], readings[2], readings[3]});
        profile.exchangeLength += ClosingRecordSize;
        profile.contentFlags |= ExchangeImage::HasReadings;
    }
    if (poll.result == PollResult::Success || poll.result == PollResult::NoProfile) writeProfileReport(run);
    enterClockStage(run);
}

}  // namespace

void sendEnergyRequest(PollRun& run) {
    run.sendCommand("1:2", PollState::EnergyReply);
}

void handleEnergyReply(PollRun& run) {
    Poll& poll = run.poll;
    ReplyStatus status = classifyReply(run.link);
    if (status != ReplyStatus::Ok) {
        if (poll.retries <= EnergyRetries) {
            ++poll.retries;
            sendEnergyRequest(run);
            return;
        }
        // Given up: the readings keep the values they had.
    } else {
        run.advanceProgress();
        ReplyContext context = run.workspace.replyContext();
        parseEnergyReply(context, run.terminatedReply());
    }
    sendIdentityRequest(run);
}

void sendDayEnergyRequest(PollRun& run) {
    run.advanceProgress();
    run.profile.exchangeReady = 1;
    run.sendCommand("1:3", PollState::DayEnergyReply);
}

void handleDayEnergyReply(PollRun& run) {
    Poll& poll = run.poll;
    ExchangeImage& profile = run.profile;
    ReplyStatus status = classifyReply(run.link);
    if (status != ReplyStatus::Ok) {
        ++poll.retries;
        if (poll.retries > DayEnergyAttemptsAfterFirst)
            storeReadingsRecord(run);
        else
            sendDayEnergyRequest(run);
        return;
    }
    poll.retries = 0;
    char* text = run.terminatedReply();
    run.advanceProgress();
    // Room for this record and the readings record after it.
    if (profile.exchangeLength >= 0 &&
        profile.exchangeLength + 2 * ClosingRecordSize <= static_cast<int32_t>(ExchangeImage::Size)) {
        ReplyContext context = run.workspace.replyContext();
        ReplyTotals totals;
        if (parseDayEnergyReply(context, text, totals)) {
            writeTotalsRecord(profile.bytes + profile.exchangeLength, context.parsedTime, totals);
            profile.exchangeLength += static_cast<int32_t>(TotalsRecordSize);
            profile.contentFlags |= ExchangeImage::HasDayEnergy;
        }
    }
    storeReadingsRecord(run);
}

}  // namespace kvelt
