#pragma once

// The client's cutting of one profile-day reply into lines and records, step for step as
// the poll's profile stage stores a day, for one day read into an empty profile buffer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "common/exchange_image.h"
#include "files/exchange_records.h"
#include "link/link_state.h"
#include "link/reply_parsers.h"

namespace kvelt::test {

struct CutDay {
    bool protocolError = false;   // no line start where one must be
    bool complete = false;        // the day's last line was reached
    int32_t recordCount = 0;
    uint8_t dayCount = 0;
    char dayStatus = 0;           // as the day's header named it
    int32_t lastRecordTime = 0;   // end of the last complete interval, 0 when none
    std::vector<std::array<float, 4>> records;   // in record order
};

inline CutDay cutProfileDay(LinkState& link, ReplyContext context, ExchangeImage& buffer,
                            int32_t intervalMin = 30) {
    CutDay day;
    int32_t recordCount = 0;
    uint8_t backfillPhase = 0;
    char& dayStatus = day.dayStatus;
    int32_t lastKind = 1440 / intervalMin;
    const uint32_t n = link.receivedCount;
    uint8_t* bytes = link.replyBuffer;
    bytes[n] = 0;

    uint32_t lineStart = 0;
    while (lineStart < 6 && lineStart < n && bytes[lineStart] != Stx) ++lineStart;
    if (lineStart >= 6 || lineStart >= n) {
        day.protocolError = true;
        return day;
    }
    int32_t lineKind = 1;
    for (;;) {
        uint32_t end = lineStart;
        while (end < n && bytes[end] != Cr && bytes[end] != Etx) ++end;
        if (end >= n) break;  // the bytes end inside a line
        bytes[end] = 0;

        bool passOver = dayStatus == '.' && (lineKind == 4 || lineKind == 5);
        if (!passOver) {
            if (lastKind > 48 && lineKind == 4) {
                lineKind = 6;
                recordCount += 2;
                lastKind = 52;
            } else if (lineKind == 51) {
                recordCount -= 47;
                lineKind = 4;
                backfillPhase = 1;
            } else if (backfillPhase == 1 && lineKind == 5) {
                backfillPhase = 2;
            }
            std::size_t offset = ExchangeImage::HeaderSize + DayHeaderSize * day.dayCount +
                                 SlotRecordSize * static_cast<std::size_t>(recordCount);
            ProfileLine read = parseProfileRecord(context, reinterpret_cast<char*>(bytes + lineStart),
                                                  lineKind);
            uint8_t* record = buffer.bytes + offset;
            if (lineKind == 1) {
                writeDayHeader(record, context.parsedTime);
                record += DayHeaderSize;
            }
            writeSlotRecord(record, read.values);
            recordCount += 1;
            if (read.dayStatus != 0) dayStatus = read.dayStatus;
            if (read.complete() && backfillPhase == 0) {
                if (std::optional<int32_t> end = profileIntervalEnd(context, lineKind)) day.lastRecordTime = *end;
            }
            if (lineKind == 1) {
                lastKind = std::max<int32_t>(lastKind, static_cast<uint8_t>(dayStatus));
                ++day.dayCount;
            }
            if (backfillPhase == 2) {
                recordCount += 45;
                lineKind = 52;
                backfillPhase = 0;
            }
            if (lineKind == lastKind) {
                day.complete = true;
                break;
            }
        }
        // The next line starts at an STX within the nine bytes after this line's end;
        // after the day's first line, the line found there is passed over.
        auto findStx = [&](uint32_t from, uint32_t span, uint32_t& reached) {
            uint32_t stop = std::min(from + span, n);
            for (uint32_t i = from; i < stop; ++i)
                if (bytes[i] == Stx) {
                    reached = i;
                    return true;
                }
            reached = stop > from ? stop - 1 : from;
            return false;
        };
        uint32_t reached = 0;
        bool found = findStx(end + 1, 9, reached);
        if (lineKind == 1) found = findStx(reached + 1, 61, reached);
        if (!found) {
            day.protocolError = true;
            break;
        }
        ++lineKind;
        lineStart = reached;
    }

    day.recordCount = recordCount;
    for (int32_t r = 0; r < recordCount; ++r) {
        std::array<float, 4> values{};
        std::memcpy(values.data(),
                    buffer.bytes + ExchangeImage::HeaderSize + DayHeaderSize + SlotRecordSize * r,
                    sizeof values);
        day.records.push_back(values);
    }
    return day;
}

}  // namespace kvelt::test
