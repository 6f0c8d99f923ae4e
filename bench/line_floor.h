#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/line_log.h"

namespace kvelt::bench {

// The read sizes and time-outs the command under test uses on the line.
struct ReadRules {
    uint32_t baud = 9600;
    int32_t replyReadSize = 200;   // 200 for the read command, 100 for the scan
    int32_t interCharMs = 15;      // 15 for the read command, 10 for the scan
    int32_t allowanceMs = 10;      // the delivery allowance the client's port adds to a gap
    int32_t turnaroundMs = 0;      // the meters' pause before a reply
    int32_t adapterLatencyMs = 0;  // an adapter's timer: the end of a reply waits up to this long
};

// One request and what the meters sent back before the next request.
struct Exchange {
    enum Kind { SignOn, ProfileDay, Other };
    Kind kind = Other;
    int64_t requestNs = 0;       // first request byte on the line
    int64_t lastReplyNs = -1;    // last reply byte, -1 without reply
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    int32_t readSize = 0;
    double floorMs = 0;          // the least time this exchange can take (see lineFloor)
    double takenMs = 0;          // from its request to the next request, or to the line's end
    double widestGapMs = 0;      // the longest pause between two reply bytes
    bool replyComplete = false;  // the reply ends with a complete frame, which ends the read
};

// The exchanges of a byte log: a client chunk starts a request unless it continues one
// (no reply between and less than a millisecond apart).
std::vector<Exchange> splitExchanges(const std::vector<LineBytes>& bytes, const ReadRules& rules);

// The floor of one exchange on this line: the bytes of both directions at 10 bits a byte,
// the meter's turnaround, an adapter's timer once for the end of the reply, and the
// time-out the protocol cannot avoid: none after a reply that ends with a complete frame,
// the inter-character time-out and the allowance after one that breaks off short of what
// was asked for, or the total time-out (2 ms a byte asked for + 100 ms) of a read that
// receives nothing. The client's write of a request returns at once on the virtual line,
// so a silent exchange costs only its total time-out.
double exchangeFloorMs(const Exchange& exchange, const ReadRules& rules);

struct FloorSummary {
    double floorMs = 0;
    double bytesMs = 0;        // line time of the bytes alone
    double timeoutsMs = 0;     // inter-character and total time-outs
    double turnaroundMs = 0;
    double latencyMs = 0;      // an adapter's timer at the end of each reply
    std::size_t requestBytes = 0;
    std::size_t replyBytes = 0;
    int exchanges = 0;
    int silentExchanges = 0;
    int brokenReplies = 0;     // replies with a pause longer than the client waits for a byte
    double widestGapMs = 0;
    // Where the wall time over the floor went, on the line:
    double meterLateMs = 0;    // replies ending later than their line time allows (the sim)
    double clientLateMs = 0;   // next request later than the time-out that ended the read
    int64_t firstRequestNs = 0;
    int64_t lineEndNs = 0;     // the end of the last exchange's floor
};
FloorSummary summarise(std::vector<Exchange>& exchanges, const ReadRules& rules,
                       int64_t endNs);

}  // namespace kvelt::bench
