#pragma once

// The client's cutting of one profile-day reply into lines and records, step for step as
// the poll's profile stage stores a day, for one day read into an empty profile buffer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/profile_buffer.h"
#include "link/link_state.h"
#include "link/reply_parsers.h"

namespace kvelt::testing {

struct CutDay {
    bool protocolError = false;   // no line start where one must be
    bool complete = false;        // the day's last line was reached
    int32_t recordCount = 0;
    uint8_t dayCount = 0;
    std::vector<std::array<float, 4>> records;   // in record order
};

inline CutDay cutProfileDay(LinkState& link, ReplyContext context, ProfileBuffer& buffer,
                            int32_t intervalMin = 30) {
    CutDay day;
    MeterReadout& readout = context.readout;
    readout.recordCount = 0;
    readout.backfillPhase = 0;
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

        bool passOver = readout.dayStatus == '.' && (lineKind == 4 || lineKind == 5);
        if (!passOver) {
            if (lastKind > 48 && lineKind == 4) {
                lineKind = 6;
                readout.recordCount += 2;
                lastKind = 52;
            } else if (lineKind == 51) {
                readout.recordCount -= 47;
                lineKind = 4;
                readout.backfillPhase = 1;
            } else if (readout.backfillPhase == 1 && lineKind == 5) {
                readout.backfillPhase = 2;
            }
            std::size_t offset = ProfileBuffer::HeaderSize + 7u * day.dayCount +
                                 SlotRecordSize * static_cast<std::size_t>(readout.recordCount);
            parseProfileRecord(context, reinterpret_cast<char*>(bytes + lineStart), lineKind,
                               buffer.bytes + offset);
            if (lineKind == 1) {
                lastKind = std::max<int32_t>(lastKind, static_cast<uint8_t>(readout.dayStatus));
                ++day.dayCount;
            }
            if (readout.backfillPhase == 2) {
                readout.recordCount += 45;
                lineKind = 52;
                readout.backfillPhase = 0;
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

    day.recordCount = readout.recordCount;
    for (int32_t r = 0; r < readout.recordCount; ++r) {
        std::array<float, 4> values{};
        std::memcpy(values.data(),
                    buffer.bytes + ProfileBuffer::HeaderSize + 7 + SlotRecordSize * r,
                    sizeof values);
        day.records.push_back(values);
    }
    return day;
}

}  // namespace kvelt::testing
