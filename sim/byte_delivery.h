#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvelt {

// How the bytes on the virtual line reach the client: straight from the line, or through an
// adapter that holds them and hands them over in packets, possibly with the client's own
// requests echoed back (a two-wire line without echo suppression).
struct AdapterConfig {
    uint32_t latencyMs = 0;    // what the adapter holds goes over when this timer runs out
    uint32_t packetBytes = 0;  // ... or at once when it holds this many; 0: no such limit
    bool echo = false;         // the client's requests come back to it before the replies

    bool packets() const { return latencyMs > 0 || packetBytes > 0; }
};

// "LATENCY_MS:PACKET" ("16:62"), or a common chip's name ("ftdi": 16:62). False when the
// text is neither; the echo is left as it was.
bool parseAdapterSpec(std::string_view text, AdapterConfig& adapter);

// A byte and the time it has crossed the line.
struct TimedByte {
    int64_t atNs = 0;
    char byte = 0;
};

// Bytes handed to the client in one write, and when.
struct Delivery {
    int64_t atNs = 0;
    std::string bytes;
};

// Straight from the line: consecutive bytes together, at most pieceNs of line time in one
// write, each write when its first byte starts on the line (byteNs before it has crossed).
// Bytes that cross at the same time (an unpaced line) go in one write.
std::vector<Delivery> directDeliveries(const std::vector<TimedByte>& bytes, int64_t byteNs, int64_t pieceNs);

// Through an adapter: a packet as soon as packetBytes are held, and what is held each time
// the latency timer runs out. The timer starts with the first byte and starts again with
// every packet.
std::vector<Delivery> adapterDeliveries(const std::vector<TimedByte>& bytes, const AdapterConfig& adapter);

}  // namespace kvelt
