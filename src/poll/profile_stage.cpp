// Load profile: one request per calendar day, from depth days before the meter's date up
// to the meter's current day; each day's lines are stored as a day block in the profile
// buffer. The stage hands over to the dated totals ("1:3") or, on failure, to the
// clock-stage junction or the close.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/cp1251.h"
#include "files/exchange_records.h"
#include "link/exchange.h"
#include "link/reply_fields.h"
#include "link/reply_parsers.h"
#include "link/requests.h"
#include "poll/poll_run.h"

namespace kvelt {

namespace {

constexpr int32_t SecondsPerDay = 86400;
constexpr int32_t MaxDaysBack = 60;
constexpr int32_t ShortestSpan = 18000;
constexpr int32_t MinutesPerDay = 1440;

constexpr uint32_t RefusedDayBytes = 10;  // a NAK after more than this refuses the day
constexpr uint32_t FirstPartBytes = 28;   // a data reply shorter than this is read on
constexpr uint32_t ShortestDayBytes = 100;
constexpr uint8_t ReadMoresAndRetries = 5;
constexpr uint32_t FirstStxWithin = 6;
constexpr uint32_t NextStxWithin = 9;
constexpr uint32_t AfterHeaderStxWithin = 61;

constexpr int32_t DayBlockHeaderSize = static_cast<int32_t>(DayHeaderSize);
constexpr int32_t SlotSize = static_cast<int32_t>(SlotRecordSize);

// Lines of a day of 50 intervals: the two repeated half-hours come last in the reply and
// are stored as records 3 and 4 of the day.
constexpr int32_t RegularDayLines = 48;
constexpr int32_t LongDayLastKind = 52;
constexpr int32_t LongDayRecords = 50;
constexpr int32_t BackfillKind = 51;
constexpr int32_t BackfillRewind = 47;
constexpr int32_t BackfillResume = 45;

bool sameCalendarDay(const BrokenTime& a, const BrokenTime& b) {
    return a.dayOfMonth == b.dayOfMonth && a.month == b.month;
}

int32_t recordOffset(const Poll& poll, const ExchangeImage& profile) {
    return profileRecordOffset(profile.dayCount, poll.recordCount);
}

void sendDayRequest(PollRun& run) {
    Poll& poll = run.poll;
    const BrokenTime& day = run.workspace.parsedTime;
    poll.lastKind = MinutesPerDay / poll.profileIntervalMin;
    buildProfileRequest(run.link, day);
    if (sameCalendarDay(day, poll.meterClock)) poll.daysDone = poll.daysToRead - 1;
    poll.backfillPhase = 0;
    poll.replyFresh = 1;
    run.sendRequest(PollState::ProfileDayReply, true, run.link.profileReadSize);
}

void endEmptyProfile(PollRun& run) {
    if (run.profile.contentFlags == 0 && run.poll.result == PollResult::Success) {
        run.poll.result = PollResult::NoProfile;
        run.profile.exchangeLength = static_cast<int32_t>(ExchangeImage::HeaderSize);
    }
    sendDayEnergyRequest(run);
}

void endDay(PollRun& run) {
    Poll& poll = run.poll;
    ++poll.daysDone;
    run.advanceProgress();
    poll.retries = 0;
    if (poll.daysDone == poll.daysToRead) {
        if (poll.recordCount == 0) {
            endEmptyProfile(run);
        } else {
            run.profile.contentFlags = ExchangeImage::HasProfile;
            run.profile.exchangeLength = recordOffset(poll, run.profile);
            sendDayEnergyRequest(run);
        }
        return;
    }
    if (poll.daysDone > poll.daysToRead) {
        endEmptyProfile(run);
        return;
    }
    poll.dayTime += SecondsPerDay;
    run.workspace.parsedTime = run.clock.toLocal(poll.dayTime);
    sendDayRequest(run);
}

// The profile ends early with the days stored so far.
void endProfileEarly(PollRun& run) {
    run.poll.daysDone = run.poll.daysToRead - 1;
    endDay(run);
}

void giveUpDay(PollRun& run, ReplyStatus status) {
    if (run.poll.recordCount == 0) {
        run.poll.result = pollResultOf(status);
        enterClockStage(run);
    } else {
        endProfileEarly(run);
    }
}

void retryDay(PollRun& run, ReplyStatus status, uint32_t received) {
    Poll& poll = run.poll;
    if (poll.retries > 4) {
        giveUpDay(run, status);
        return;
    }
    if (poll.retries == 0) {
        received = 0;  // the first failure's bytes do not count
        run.link.receivedCount = 0;
    }
    poll.failedBytes += static_cast<int32_t>(received);
    if (poll.retries < 3 || poll.failedBytes != 0) {
        ++poll.retries;
        sendDayRequest(run);
    } else {
        giveUpDay(run, status);
    }
}

// A line carries the fields the record parser reads: for the day's first line its date
// field and four values, for the others four values.
bool hasBracketedFields(const char* line, int32_t lineKind) {
    int needed = lineKind == 1 ? 5 : 4;
    int opening = 0, closing = 0;
    for (const char* c = line; *c != '\0'; ++c) {
        if (*c == '(') ++opening;
        if (*c == ')') ++closing;
    }
    return opening >= needed && closing >= needed;
}

enum class LineStored { Next, DayComplete, NoRoom, Malformed, BeforeDay };

// Steps taken at the end of one line that is to be stored.
LineStored storeLine(PollRun& run, char* line) {
    Poll& poll = run.poll;
    ExchangeImage& profile = run.profile;
    if (!hasBracketedFields(line, poll.lineKind)) return LineStored::Malformed;

    if (poll.lastKind > RegularDayLines && poll.lineKind == 4) {
        // Records 3 and 4 wait for the repeated half-hours at the end of the reply; until
        // they come they hold the empty value, never what an earlier poll left there.
        int32_t holes = recordOffset(poll, profile);
        if (holes + 2 * SlotSize + SlotSize > ProfileEndLimit) return LineStored::NoRoom;
        writeSlotRecord(profile.bytes + holes, SlotValues{});
        writeSlotRecord(profile.bytes + holes + SlotSize, SlotValues{});
        poll.lineKind = 6;
        poll.recordCount += 2;
        poll.lastKind = LongDayLastKind;
    } else if (poll.lineKind == BackfillKind) {
        // Only a day of 50 half-hours comes back this far; on other days (short intervals
        // with a seasonal status) the position must not reach into the days before.
        if (poll.recordCount - BackfillRewind < poll.dayFirstRecord) return LineStored::BeforeDay;
        poll.recordCount -= BackfillRewind;
        poll.lineKind = 4;
        poll.backfillPhase = 1;
    } else if (poll.backfillPhase == 1 && poll.lineKind == 5) {
        poll.backfillPhase = 2;
    }

    if (poll.lineKind == 1) poll.dayFirstRecord = poll.recordCount;
    int32_t offset = recordOffset(poll, profile);
    int32_t size = poll.lineKind == 1 ? DayBlockHeaderSize + SlotSize : SlotSize;
    if (offset < 0 || offset + size > ProfileEndLimit) return LineStored::NoRoom;
    ReplyContext context = run.workspace.replyContext();
    ProfileLine read = parseProfileRecord(context, line, poll.lineKind);
    uint8_t* record = profile.bytes + offset;
    if (poll.lineKind == 1) {
        writeDayHeader(record, context.parsedTime);
        record += DayBlockHeaderSize;
    }
    writeSlotRecord(record, read.values);
    poll.recordCount += 1;
    if (read.dayStatus != 0) poll.dayStatus = read.dayStatus;
    // The repeated half-hours of a long day go back in time: they never move the end.
    if (read.complete() && poll.backfillPhase == 0) {
        if (std::optional<int32_t> end = profileIntervalEnd(context, poll.lineKind))
            poll.lastRecordTime = *end;
    }

    if (poll.lineKind == 1) {
        poll.lastKind = std::max<int32_t>(poll.lastKind, static_cast<uint8_t>(poll.dayStatus));
        ++profile.dayCount;
    }
    if (poll.backfillPhase == 2) {
        poll.recordCount += BackfillResume;
        poll.lineKind = LongDayLastKind;
        poll.backfillPhase = 0;
    }
    return poll.lineKind == poll.lastKind ? LineStored::DayComplete : LineStored::Next;
}

// The first STX in count bytes from `from` (only among the received bytes). `reached` is
// the STX found, or the last byte of the window.
bool findStx(const uint8_t* bytes, uint32_t received, uint32_t from, uint32_t count,
             uint32_t& found, uint32_t& reached) {
    for (uint32_t i = from; i < from + count && i < received; ++i) {
        if (bytes[i] == Stx) {
            found = reached = i;
            return true;
        }
    }
    reached = from + count - 1;
    return false;
}

void storeDayLines(PollRun& run) {
    Poll& poll = run.poll;
    uint8_t* bytes = run.link.replyBuffer;
    uint32_t received = run.link.receivedCount;
    run.terminatedReply();

    uint32_t start = 0, reached = 0;
    if (!findStx(bytes, received, 0, FirstStxWithin, start, reached)) {
        poll.result = PollResult::ProtocolError;
        enterClockStage(run);
        return;
    }
    poll.lineKind = 1;
    for (;;) {
        uint32_t end = start + 1;
        while (end < received && bytes[end] != Cr && bytes[end] != Etx) ++end;
        if (end >= received) {
            // The reply ends inside a line: the day keeps what was stored. Cut while the
            // repeated half-hours go back into records 3 and 4, a day of 50 intervals
            // keeps all its 50 records; the slots not received stay blank.
            if (poll.backfillPhase != 0) {
                poll.recordCount = poll.dayFirstRecord + LongDayRecords;
                poll.backfillPhase = 0;
            }
            endDay(run);
            return;
        }
        bytes[end] = 0;
        char* line = reinterpret_cast<char*>(bytes + start + 1);

        bool passedOver = poll.dayStatus == '.' && (poll.lineKind == 4 || poll.lineKind == 5);
        if (!passedOver) {
            switch (storeLine(run, line)) {
            case LineStored::Next: break;
            case LineStored::DayComplete:
            case LineStored::BeforeDay: endDay(run); return;
            case LineStored::NoRoom:
                poll.profileCut = 1;
                endProfileEarly(run);
                return;
            case LineStored::Malformed:
                poll.result = PollResult::ProtocolError;
                poll.state = PollState::Finishing;
                return;
            }
        }

        uint32_t next = 0;
        bool found = findStx(bytes, received, end + 1, NextStxWithin, next, reached);
        if (poll.lineKind == 1)  // the line after the day's first line is passed over
            found = findStx(bytes, received, reached + 1, AfterHeaderStxWithin, next, reached);
        if (!found) {
            poll.result = PollResult::ProtocolError;
            poll.state = PollState::Finishing;
            return;
        }
        ++poll.lineKind;
        start = next;
    }
}

}  // namespace

void startProfile(PollRun& run) {
    Poll& poll = run.poll;
    const Clock& clock = run.clock;
    BrokenTime& day = run.workspace.parsedTime;

    poll.pollClock = clock.toLocal(clock.now());

    // The range is counted from local noon of the meter's date. Noon moved by the hour of a
    // clock change stays on its date, so steps of a whole day from it meet every calendar
    // date once, across the changes as well.
    BrokenTime noon = poll.meterClock;
    noon.hour = 12;
    noon.minute = 0;
    noon.second = 0;
    noon.isDst = -1;  // summer time as the zone has it on that date
    int64_t start = clock.toCalendar(noon);

    int64_t first = start - int64_t{poll.depth} * SecondsPerDay;
    poll.dayTime = static_cast<int32_t>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX));
    day = clock.toLocal(poll.dayTime);
    int64_t span = start - poll.dayTime;
    if (span <= 0) span = ShortestSpan;
    if (sameCalendarDay(day, poll.meterClock)) {
        poll.daysToRead = 1;
    } else {
        int64_t days = span / SecondsPerDay + 1 + (span % SecondsPerDay != 0 ? 1 : 0);
        if (days > MaxDaysBack) {
            poll.dayTime = static_cast<int32_t>(start - MaxDaysBack * SecondsPerDay);
            day = clock.toLocal(poll.dayTime);
            days = MaxDaysBack + 1;
        }
        poll.daysToRead = static_cast<uint8_t>(days);
    }

    poll.daysDone = 0;
    poll.recordCount = 0;
    poll.retries = 0;
    poll.failedBytes = 0;
    poll.profileCut = 0;
    sendDayRequest(run);
}

void handleProfileDayReply(PollRun& run) {
    Poll& poll = run.poll;
    LinkState& link = run.link;
    ReplyStatus status = classifyReply(link);
    uint32_t received = link.receivedCount;
    bool fresh = poll.replyFresh != 0;

    if (status == ReplyStatus::RequestRejected && received > RefusedDayBytes) {
        --poll.depth;  // the meter refuses the day: it does not count as missing
        endDay(run);
        return;
    }
    if (status == ReplyStatus::RequestRejected && received < RefusedDayBytes) {
        retryDay(run, status, received);
        return;
    }
    bool data = status == ReplyStatus::Ok || (!fresh && received >= FirstPartBytes) ||
                (fresh && received > 0 && received < FirstPartBytes);
    if (!data) {
        retryDay(run, status, received);
        return;
    }
    if (received < FirstPartBytes) {
        // A short first part: read on, judging only what follows.
        if (fresh) link.blockStart = received;
        ++poll.retries;
        if (poll.retries < ReadMoresAndRetries) {
            link.requestLength = 0;
            poll.replyFresh = 0;
            exchangeFrame(link, false, link.profileReadSize);
        } else {
            endProfileEarly(run);
        }
        return;
    }
    poll.retries = 0;
    poll.failedBytes = 0;
    if (received < ShortestDayBytes) {
        poll.result = PollResult::ProtocolError;
        enterClockStage(run);
        return;
    }
    storeDayLines(run);
}

void writeProfileReport(PollRun& run) {
    Poll& poll = run.poll;
    LogText& log = run.workspace.logText;
    uint8_t dayCount = run.profile.dayCount;
    poll.daysLeft = poll.depth - dayCount + 1;
    DecimalText left = decimalText(poll.daysLeft);
    std::memcpy(poll.daysLeftText, left.text, left.length + 1);
    DecimalText days = decimalText(dayCount);

    log.assign(" Номер счетчика - "_cp);
    log.append(poll.serialText);
    log.append("\n\r");
    if (poll.result == PollResult::NoProfile) {
        log.append(" Отсутствует профиль.\n\r"_cp);
    } else if (poll.daysLeft != 0) {
        // "Нeобходимо" carries a Latin e.
        log.assign(" Профиль считан не полнотью."_cp);
        log.append(days.view());
        log.append(" дн.Н"_cp);
        log.append("e");
        log.append("обходимо продолжить чтение\n\r"_cp);
    } else {
        log.append(" Профиль считан полностью.Считано "_cp);
        log.append(days.view());
        log.append(" дн.\n\r"_cp);
    }
    if (poll.profileCut)
        log.append(" Профиль не уместился в 60000 байт файла обмена.\n\r"_cp);
}

}  // namespace kvelt
