/*
 * Checks how bytes timed on a serial line are grouped into the pieces a reader gets, through a
 * buffering adapter or straight from the line. The tests build lists of timed bytes, pass them to
 * adapterDeliveries or directDeliveries, and compare the sizes, times and joined text of what
 * comes back. Nothing waits in real time: time exists only as nanosecond values in the data.
 */
#include "sim/byte_delivery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelt {
namespace {

constexpr int64_t Ms = 1'000'000;

// count bytes "a".."z" again and again, the first crossing at startNs, then one every byteNs.
std::vector<TimedByte> pacedBytes(std::size_t count, int64_t byteNs, int64_t startNs = 0) {
    std::vector<TimedByte> bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back({startNs + static_cast<int64_t>(i) * byteNs, static_cast<char>('a' + i % 26)});
    return bytes;
}

// Joined like this, the input can be compared with the joined deliveries, which shows a lost,
// doubled or reordered byte.
std::string allOf(const std::vector<TimedByte>& bytes) {
    std::string text;
    for (const TimedByte& b : bytes) text += b.byte;
    return text;
}

std::vector<std::size_t> sizesOf(const std::vector<Delivery>& deliveries) {
    std::vector<std::size_t> sizes;
    for (const Delivery& d : deliveries) sizes.push_back(d.bytes.size());
    return sizes;
}

TEST(AdapterSpec, ATimerAndAPacketOrAKnownChip) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t latencyMs, packetBytes;
    };
    // A packet size of 0 is accepted beside a running timer ("16:0"), but "0:0" is refused. The
    // chip's name must be in lower case and means the same as "16:62".
    for (const Case& c : {Case{"16:62", true, 16, 62}, Case{"ftdi", true, 16, 62}, Case{"1:64", true, 1, 64},
                          Case{"16:0", true, 16, 0}, Case{"0:0", false, 0, 0}, Case{"16", false, 0, 0}, Case{":62", false, 0, 0},
                          Case{"16:62:1", false, 0, 0}, Case{"x:62", false, 0, 0}, Case{"FTDI", false, 0, 0}}) {
        AdapterConfig adapter;
        // Set beforehand to show that parsing a valid text leaves the echo setting as it was.
        adapter.echo = true;
        EXPECT_EQ(parseAdapterSpec(c.text, adapter), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(adapter.latencyMs, c.latencyMs) << c.text;
        EXPECT_EQ(adapter.packetBytes, c.packetBytes) << c.text;
        EXPECT_TRUE(adapter.echo) << c.text;
    }
}

// A fast line fills a packet before the timer runs out; the rest waits for the timer, which
// started again with the packet.
TEST(AdapterDeliveries, AFullPacketGoesAtOnceAndTheRestWhenTheTimerRunsOut) {
    // Ten bits at 115200 Bd take 86.8 microseconds.
    const int64_t byteNs = 86'806;  // 115200 Bd
    std::vector<TimedByte> bytes = pacedBytes(100, byteNs);
    std::vector<Delivery> deliveries = adapterDeliveries(bytes, AdapterConfig{16, 62, false});
    // The 62nd byte crosses at 61 × 86,806 ns, about 5.3 ms, well before the 16 ms timer. The last
    // of the other 38 crosses at about 8.6 ms and waits until 21.3 ms.
    ASSERT_EQ(sizesOf(deliveries), (std::vector<std::size_t>{62, 38}));
    EXPECT_EQ(deliveries[0].atNs, bytes[61].atNs);
    EXPECT_EQ(deliveries[1].atNs, bytes[61].atNs + 16 * Ms);
    EXPECT_EQ(deliveries[0].bytes + deliveries[1].bytes, allOf(bytes));
}

// A slow line is handed over every 16 ms, whatever the timer finds; a pause inside the reply
// costs no more than the next run of the timer after its end.
TEST(AdapterDeliveries, ASlowLineGoesOverOnTheTimerAndNothingWaitsLongerThanIt) {
    const int64_t byteNs = 1'041'667;  // 9600 Bd
    std::vector<TimedByte> bytes = pacedBytes(40, byteNs);
    // The first 40 bytes end at about 40.6 ms, so these start at about 140.6 ms. The timer's next
    // run is at 144 ms and takes four of them; the fifth crosses at about 144.8 ms and goes at 160
    // ms.
    std::vector<TimedByte> after = pacedBytes(5, byteNs, bytes.back().atNs + 100 * Ms);
    bytes.insert(bytes.end(), after.begin(), after.end());
    std::vector<Delivery> deliveries = adapterDeliveries(bytes, AdapterConfig{16, 62, false});

    std::string handed;
    std::size_t next = 0;
    for (const Delivery& d : deliveries) {
        // The timer's runs are counted from the first byte, in whole steps of 16 ms, also across
        // the pause.
        EXPECT_EQ((d.atNs - bytes.front().atNs) % (16 * Ms), 0) << "on the timer";
        for (std::size_t i = 0; i < d.bytes.size(); ++i, ++next) {
            EXPECT_GE(d.atNs, bytes[next].atNs) << "handed over before it crossed";
            EXPECT_LE(d.atNs - bytes[next].atNs, 16 * Ms) << "held longer than the timer";
        }
        handed += d.bytes;
    }
    EXPECT_EQ(handed, allOf(bytes));
}

TEST(DirectDeliveries, PiecesOfLineTimeAPauseStartsAfreshAndAnUnpacedLineWritesAtOnce) {
    const int64_t byteNs = 1'041'667;
    // A byte's time is when it has crossed. The first one is given one byte time, so it started at
    // 0, which is when its piece is expected.
    std::vector<TimedByte> bytes = pacedBytes(5, byteNs, byteNs);
    std::vector<TimedByte> after = pacedBytes(3, byteNs, 50 * Ms);
    bytes.insert(bytes.end(), after.begin(), after.end());
    std::vector<Delivery> deliveries = directDeliveries(bytes, byteNs, 2 * Ms);
    EXPECT_EQ(sizesOf(deliveries), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1}));  // under 2 ms: one byte a piece
    EXPECT_EQ(deliveries.front().atNs, 0) << "written as its first byte starts on the line";

    deliveries = directDeliveries(bytes, byteNs, 3 * Ms);
    // Two byte times, 2.08 ms, fit into 3 ms and three do not. The fifth byte goes alone instead
    // of joining the first one after the pause.
    EXPECT_EQ(sizesOf(deliveries), (std::vector<std::size_t>{2, 2, 1, 2, 1}));

    // With a byte time of 0, bytes of the same instant form one piece, and the byte 60 ms later
    // forms its own.
    std::vector<TimedByte> unpaced = {{7 * Ms, 'a'}, {7 * Ms, 'b'}, {67 * Ms, 'c'}};
    deliveries = directDeliveries(unpaced, 0, 2 * Ms);
    ASSERT_EQ(sizesOf(deliveries), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(deliveries[1].atNs, 67 * Ms);
}

}  // namespace
}  // namespace kvelt
