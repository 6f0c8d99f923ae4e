/*
 * Turns bytes stamped with their crossing times into the writes a client sees. Both delivery
 * functions make one pass and rely on the bytes being in time order.
 */
#include "sim/byte_delivery.h"

#include <algorithm>
#include <charconv>

namespace kvelt {

namespace {

constexpr int64_t NsPerMs = 1'000'000;

// Common adapter chips by name: an FTDI chip's 16 ms timer and 62 data bytes a USB packet.
struct NamedAdapter {
    std::string_view name;
    uint32_t latencyMs;
    uint32_t packetBytes;
};
constexpr NamedAdapter NamedAdapters[] = {{"ftdi", 16, 62}};

// The whole text must be digits that fit 32 bits: "16x", "-1" and an empty text all fail.
bool readNumber(std::string_view text, uint32_t& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

bool parseAdapterSpec(std::string_view text, AdapterConfig& adapter) {
    for (const NamedAdapter& named : NamedAdapters)
        if (text == named.name) {
            adapter.latencyMs = named.latencyMs;
            adapter.packetBytes = named.packetBytes;
            return true;
        }
    std::size_t colon = text.find(':');
    uint32_t latency = 0, packet = 0;
    // The adapter is written only after every check, so a refused text leaves it untouched. "0:0"
    // is refused because it would set neither limit.
    if (colon == std::string_view::npos || !readNumber(text.substr(0, colon), latency) ||
        !readNumber(text.substr(colon + 1), packet) || latency > 1000 || packet > 4096 ||
        (latency == 0 && packet == 0))
        return false;
    adapter.latencyMs = latency;
    adapter.packetBytes = packet;
    return true;
}

std::vector<Delivery> directDeliveries(const std::vector<TimedByte>& bytes, int64_t byteNs, int64_t pieceNs) {
    std::vector<Delivery> deliveries;
    // A 5 ms piece at 1 ms a byte holds 5 bytes; a piece shorter than one byte still holds 1. With
    // no byte time there is no limit.
    const std::size_t pieceBytes = byteNs > 0 ? static_cast<std::size_t>(std::max<int64_t>(1, pieceNs / byteNs))
                                              : SIZE_MAX;
    int64_t lastNs = 0;
    for (const TimedByte& b : bytes) {
        // A gap longer than one byte time since the previous byte starts a new write, even if the
        // current one has room.
        bool continues = !deliveries.empty() && deliveries.back().bytes.size() < pieceBytes &&
                         b.atNs - lastNs <= byteNs;
        if (!continues) deliveries.push_back({b.atNs - byteNs, {}});
        deliveries.back().bytes += b.byte;
        lastNs = b.atNs;
    }
    return deliveries;
}

std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte>& bytes, const AdapterConfig& adapter) {
    std::vector<Delivery> deliveries;
    if (bytes.empty()) return deliveries;
    const int64_t latencyNs = int64_t{adapter.latencyMs} * NsPerMs;
    std::string held;
    int64_t timerEndNs = bytes.front().atNs + latencyNs;
    auto handOver = [&](int64_t atNs) {
        deliveries.push_back({atNs, std::move(held)});
        held.clear();
    };
    for (const TimedByte& b : bytes) {
        // The timer runs out, empty-handed or not, until it outlasts this byte.
        while (latencyNs > 0 && timerEndNs <= b.atNs) {
            if (!held.empty()) handOver(timerEndNs);
            // The timer restarts from its own expiry, not from the next byte. With 16 ms and bytes
            // at 1 and 40 ms, it ends at 17, 33 and 49, so the bytes go over at 17 and 49.
            timerEndNs += latencyNs;
        }
        held += b.byte;
        if (adapter.packetBytes > 0 && held.size() >= adapter.packetBytes) {
            handOver(b.atNs);
            timerEndNs = b.atNs + latencyNs;
        }
    }
    // The remainder waits for the running timer; without a timer it leaves when the last byte has
    // crossed.
    if (!held.empty()) handOver(latencyNs > 0 ? timerEndNs : bytes.back().atNs);
    return deliveries;
}

}  // namespace kvelt
