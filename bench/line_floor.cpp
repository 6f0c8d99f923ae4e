/*
 * Works out from a timed byte log how long each exchange had to take, and where the rest of the
 * time went. splitExchanges cuts the log into requests with their replies and gives each its read
 * size and floor; summarise then walks the same vector, fills in the time taken and adds up the
 * totals. Both need the same rules, since summarise takes the floors apart again with the rates
 * that built them. Log times and endNs must count from one origin.
 */
#include "bench/line_floor.h"

#include <algorithm>
#include <span>

#include "link/frame_end.h"

namespace kvelt::bench {

namespace {

constexpr int64_t NsPerMs = 1'000'000;

// At 9600 Bd a byte takes about 1.04 ms. The baud rate must not be 0.
double byteMs(const ReadRules& rules) { return 10'000.0 / rules.baud; }

// A silent sign-on read of 20 bytes costs 140 ms, a silent profile day read of 2300 bytes 4700 ms.
double totalTimeoutMs(int32_t readSize) { return 2.0 * readSize + 100.0; }

// Called again with the whole text so far after each piece of a request, as the marker may be
// split between two chunks.
Exchange::Kind kindOf(const std::string& request) {
    if (!request.empty() && request[0] == '/') return Exchange::SignOn;
    if (request.find("2:1(") != std::string::npos) return Exchange::ProfileDay;
    return Exchange::Other;
}

}  // namespace

std::vector<Exchange> splitExchanges(const std::vector<LineBytes>& bytes, const ReadRules& rules) {
    std::vector<Exchange> exchanges;
    std::string requestText;
    std::string replyText;
    int64_t lastRequestByteNs = 0;
    // Judges the reply collected for the newest exchange, so it must run before the next one is
    // added, and once more after the loop for the last.
    auto judgeReply = [&] {
        if (!exchanges.empty())
            exchanges.back().replyComplete = endsWithCompleteFrame(
                {reinterpret_cast<const uint8_t*>(replyText.data()), replyText.size()});
        replyText.clear();
    };
    for (const LineBytes& chunk : bytes) {
        if (chunk.toMeters) {
            // The millisecond counts from the previous piece, not from the start: pieces at 0, 0.6
            // and 1.2 ms form one request.
            bool continues = !exchanges.empty() && exchanges.back().replyBytes == 0 &&
                             chunk.timeNs - lastRequestByteNs < NsPerMs;
            if (!continues) {
                judgeReply();
                exchanges.emplace_back();
                exchanges.back().requestNs = chunk.timeNs;
                requestText.clear();
            }
            requestText += chunk.bytes;
            exchanges.back().requestBytes += chunk.bytes.size();
            exchanges.back().kind = kindOf(requestText);
            lastRequestByteNs = chunk.timeNs;
        } else if (!exchanges.empty()) {
            Exchange& exchange = exchanges.back();
            // The wait before the first reply chunk is not a gap; lastReplyNs is still -1 then.
            if (exchange.lastReplyNs >= 0)
                exchange.widestGapMs = std::max(exchange.widestGapMs,
                                                static_cast<double>(chunk.timeNs - exchange.lastReplyNs) / NsPerMs);
            exchange.replyBytes += chunk.bytes.size();
            exchange.lastReplyNs = chunk.timeNs;
            replyText += chunk.bytes;
        }
    }
    judgeReply();
    // Left until the log is used up, because the floor depends on the final kind, byte counts and
    // completeness.
    for (Exchange& exchange : exchanges) {
        exchange.readSize = exchange.kind == Exchange::SignOn       ? 20
                            : exchange.kind == Exchange::ProfileDay ? 2300
                                                                    : rules.replyReadSize;
        exchange.floorMs = exchangeFloorMs(exchange, rules);
    }
    return exchanges;
}

double exchangeFloorMs(const Exchange& exchange, const ReadRules& rules) {
    if (exchange.replyBytes == 0) return totalTimeoutMs(exchange.readSize);
    // With the default rules, 96 bytes both ways take 100 ms; an incomplete reply that leaves its
    // read unfilled adds 15 + 10 and makes 125 ms.
    double floor = static_cast<double>(exchange.requestBytes + exchange.replyBytes) * byteMs(rules) +
                   rules.turnaroundMs + rules.adapterLatencyMs;
    // A complete frame or a read that fills up ends without waiting; a reply that breaks
    // off waits for the gap.
    if (!exchange.replyComplete && exchange.replyBytes % static_cast<std::size_t>(exchange.readSize) != 0)
        floor += rules.interCharMs + rules.allowanceMs;
    return floor;
}

FloorSummary summarise(std::vector<Exchange>& exchanges, const ReadRules& rules, int64_t endNs) {
    FloorSummary summary;
    if (exchanges.empty()) return summary;
    summary.firstRequestNs = exchanges.front().requestNs;
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        Exchange& exchange = exchanges[i];
        bool silent = exchange.replyBytes == 0;
        summary.floorMs += exchange.floorMs;
        summary.requestBytes += exchange.requestBytes;
        summary.replyBytes += exchange.replyBytes;
        ++summary.exchanges;
        summary.widestGapMs = std::max(summary.widestGapMs, exchange.widestGapMs);
        if (exchange.widestGapMs > rules.interCharMs + rules.allowanceMs) ++summary.brokenReplies;
        if (silent) {
            ++summary.silentExchanges;
            summary.timeoutsMs += exchange.floorMs;
        } else {
            double bytes = static_cast<double>(exchange.requestBytes + exchange.replyBytes) * byteMs(rules);
            summary.bytesMs += bytes;
            summary.turnaroundMs += rules.turnaroundMs;
            summary.latencyMs += rules.adapterLatencyMs;
            // What remains is the wait for a gap, or nothing, so the four parts add up to the
            // floor.
            summary.timeoutsMs += exchange.floorMs - bytes - rules.turnaroundMs - rules.adapterLatencyMs;
        }

        // When the read that this exchange ended with was over, at the earliest and as it was.
        double idealEndMs = exchange.floorMs;
        double actualEndMs = idealEndMs;
        if (!silent) {
            // Recovers that same wait to split the delay between meter and client. With a floor of
            // 125 ms and a wait of 25, a reply ending at 110 instead of 100 is 10 ms late and its
            // read ends at 135; a next request at 140 makes the client 5 ms late.
            double waitMs = exchange.floorMs - static_cast<double>(exchange.requestBytes + exchange.replyBytes) *
                                                   byteMs(rules) - rules.turnaroundMs - rules.adapterLatencyMs;
            double replyEndMs = static_cast<double>(exchange.lastReplyNs - exchange.requestNs) / NsPerMs;
            double idealReplyEndMs = idealEndMs - waitMs;
            summary.meterLateMs += std::max(0.0, replyEndMs - idealReplyEndMs);
            actualEndMs = std::max(replyEndMs, idealReplyEndMs) + waitMs;
        }
        int64_t nextNs = i + 1 < exchanges.size() ? exchanges[i + 1].requestNs : endNs;
        exchange.takenMs = static_cast<double>(nextNs - exchange.requestNs) / NsPerMs;
        // The time after the last exchange is not charged to the client, since no request follows
        // it.
        if (i + 1 < exchanges.size()) summary.clientLateMs += std::max(0.0, exchange.takenMs - actualEndMs);
        if (i + 1 == exchanges.size())
            summary.lineEndNs = exchange.requestNs + static_cast<int64_t>(actualEndMs * NsPerMs);
    }
    return summary;
}

}  // namespace kvelt::bench
