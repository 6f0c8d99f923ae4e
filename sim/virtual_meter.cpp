/*
 * Turns one request into the timed pieces of a meter's reply. answer() builds the undisturbed
 * reply, lets takeFault() choose at most one fault rule, and then spoils the reply as that rule
 * says. The clock offset and the per-rule counters live on between requests, so the same request
 * can be answered differently depending on what came before it.
 */
#include "sim/virtual_meter.h"

#include <algorithm>
#include <cstdio>

#include "link/link_state.h"
#include "sim/civil_date.h"
#include "sim/frame_trailer.h"
#include "sim/meter_replies.h"
#include "sim/profile_day.h"

namespace kvelt {

namespace {

// BrokenTime counts years from 1900 and months from 0: 125, 0, 31 becomes 2025-01-31.
CivilDate dateOf(const BrokenTime& time) {
    return CivilDate{time.yearSince1900 + 1900, time.month + 1, time.dayOfMonth};
}

// On false the date may be partly filled, so callers drop it.
bool parseDate(const std::string& text, CivilDate& date) {
    return std::sscanf(text.c_str(), "%d-%d-%d", &date.year, &date.month, &date.day) == 3;
}

}  // namespace

// The offset and the counters are taken from config_, not from the parameter, which has been moved
// from by then; this relies on config_ being declared first. The clock is held by reference and
// must outlive the meter.
VirtualMeter::VirtualMeter(MeterConfig config, const Clock& clock)
    : config_(std::move(config)),
      clock_(clock),
      clockOffsetSec_(config_.clockOffsetSec),
      matches_(config_.faults.size(), 0) {}

int32_t VirtualMeter::meterTime() const {
    return clock_.now() + clockOffsetSec_;
}

// Today by the meter's own shifted clock, so a clock write can change which day a relative day
// means.
int32_t VirtualMeter::todayNumber() const {
    return dayNumberOf(dateOf(clock_.toLocal(meterTime())));
}

// The flag in the result tells answer() whether to append the checksum trailer. The line limit
// matters to ProfileDay alone.
VirtualMeter::NormalReply VirtualMeter::normalReply(const HeardRequest& request,
                                                    int maxProfileLines) {
    switch (request.kind) {
    case RequestKind::SignOn:
        return {signOnReply(config_.modemNumber), false};
    case RequestKind::Identity: {
        BrokenTime clock = clock_.toLocal(meterTime());
        return {identityBlock(config_, config_.clockBlank ? nullptr : &clock), true};
    }
    case RequestKind::Totals:
        return {totalsBlock(config_.totals), true};
    case RequestKind::DayTotals:
        return {dayTotalsBlock(config_.dayTotalsPresent,
                               dateOfDayNumber(resolveDay(config_.dayTotalsDay, todayNumber())),
                               config_.dayTotals),
                true};
    case RequestKind::ProfileDay: {
        CivilDate date;
        if (!parseDate(request.argument, date)) return {nakReply(), false};
        int32_t now = meterTime();
        BrokenTime local = clock_.toLocal(now);
        // With isDst at -1 the conversion decides on summer time itself, so elapsed counts real
        // seconds: where an hour was skipped that night, noon is 39600 seconds after midnight, not
        // 43200.
        BrokenTime midnight{};
        midnight.dayOfMonth = local.dayOfMonth;
        midnight.month = local.month;
        midnight.yearSince1900 = local.yearSince1900;
        midnight.isDst = -1;
        int64_t elapsed = int64_t{now} - clock_.toCalendar(midnight);
        ProfileDay day = planProfileDay(config_, dayNumberOf(date), dayNumberOf(dateOf(local)),
                                        elapsed);
        return {profileDayBlock(date, day, maxProfileLines), true};
    }
    case RequestKind::ClockWrite: {
        BrokenTime written{};
        if (std::sscanf(request.argument.c_str(), "%d-%d-%d,%d:%d:%d", &written.yearSince1900,
                        &written.month, &written.dayOfMonth, &written.hour, &written.minute,
                        &written.second) != 6)
            return {nakReply(), false};
        // The request carries the full year and months from 1; BrokenTime wants years since 1900
        // and months from 0.
        written.yearSince1900 -= 1900;
        written.month -= 1;
        written.isDst = -1;
        int32_t writtenTime = clock_.toCalendar(written);
        if (writtenTime == -1) return {nakReply(), false};
        // Stored as an offset so that the meter's clock keeps running: with the computer at 1000
        // and 1060 written, the offset is 60.
        clockOffsetSec_ = writtenTime - clock_.now();
        if (config_.clockWriteAck) return {ackReply(), false};
        // The configured offset alters only the time reported back, not the meter's clock.
        BrokenTime reported = clock_.toLocal(meterTime() + config_.clockWriteReplyOffsetSec);
        return {clockBlock(reported), true};
    }
    case RequestKind::Break:
        return {ackReply(), false};
    case RequestKind::Unknown:
    case RequestKind::BadChecksum:
        break;
    }
    return {nakReply(), false};
}

// Returns the first rule that is due, or null. Rules after it do not count this request, and
// neither do rules whose conditions it fails. The pointer leads into config_.
const FaultRule* VirtualMeter::takeFault(const HeardRequest& request, bool checksummed) {
    int32_t today = -1;
    for (std::size_t i = 0; i < config_.faults.size(); ++i) {
        const FaultRule& rule = config_.faults[i];
        if (rule.request && *rule.request != request.kind) continue;
        if (rule.kind == FaultKind::BadChecksum && !checksummed) continue;
        if (rule.kind == FaultKind::ShortDay && request.kind != RequestKind::ProfileDay) continue;
        if (rule.day) {
            CivilDate date;
            if (request.kind != RequestKind::ProfileDay || !parseDate(request.argument, date))
                continue;
            if (today < 0) today = todayNumber();
            if (resolveDay(*rule.day, today) != dayNumberOf(date)) continue;
        }
        // With skip 2 and count 1, the matches seen as 0 and 1 pass, 2 gets the fault, and from 3
        // on the rule is spent and later rules get their turn. A negative count never runs out.
        int32_t seen = matches_[i]++;
        if (seen < rule.skip) continue;
        if (rule.count >= 0 && seen - rule.skip >= rule.count) continue;
        return &rule;
    }
    return nullptr;
}

ReplyPlan VirtualMeter::answer(const HeardRequest& request) {
    // Done before any fault is chosen, so a clock write takes effect even when the reply is then
    // silenced or cut.
    NormalReply normal = normalReply(request, -1);
    const FaultRule* fault = takeFault(request, normal.checksummed);

    // Building the reply twice changes nothing else, because takeFault() gives ShortDay only to
    // ProfileDay requests, which leave the meter's state alone.
    if (fault && fault->kind == FaultKind::ShortDay) normal = normalReply(request, fault->lines);
    bool wrongChecksum = fault && fault->kind == FaultKind::BadChecksum;
    std::string reply = normal.block;
    // Appended before the faults below, so a cut or split can fall inside the trailer.
    if (normal.checksummed) appendChecksumTrailer(reply, wrongChecksum);
    if (!fault) return {{reply, 0}};

    std::size_t bytes = static_cast<std::size_t>(fault->bytes);
    switch (fault->kind) {
    case FaultKind::Silence:
        return {};
    case FaultKind::Nak:
        return {{nakReply(), 0}};
    case FaultKind::NakAfterBytes:
        return {{reply.substr(0, bytes) + nakReply(), 0}};
    case FaultKind::Split: {
        // Keeps both parts non-empty: for a reply of 10 bytes, 0 becomes 1 and 50 becomes 9. A
        // reply of one byte goes out as a single piece.
        std::size_t at = std::clamp<std::size_t>(bytes, 1, reply.size() > 1 ? reply.size() - 1 : 1);
        ReplyPlan plan{{reply.substr(0, at), 0}};
        if (at < reply.size()) plan.push_back({reply.substr(at), fault->gapMs});
        return plan;
    }
    case FaultKind::Garbage:
        return {{fault->garbage, 0}};
    case FaultKind::Cut:
        return {{reply.substr(0, bytes), 0}};
    case FaultKind::HangUp:
        return {{std::string(), 0, true}};
    // The damage of these two is already in the reply.
    case FaultKind::BadChecksum:
    case FaultKind::ShortDay:
        break;
    }
    return {{reply, 0}};
}

}  // namespace kvelt
