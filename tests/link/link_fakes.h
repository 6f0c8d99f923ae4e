#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/message_sink.h"
#include "link/serial_port.h"

namespace kvelt::test {

// Keeps every message shown to the operator.
class RecordingMessages : public MessageSink {
public:
    void showMessage(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

// A port whose replies are scripted: each read returns the next scripted chunk (cut to the
// size asked for); every write is kept.
class FakeSerialPort : public SerialPort {
public:
    bool open(const std::string& devicePath) override {
        openedPath = devicePath;
        isOpen = openSucceeds;
        return openSucceeds;
    }
    bool setLine(uint32_t lineSpeed) override {
        speed = lineSpeed;
        return setLineSucceeds;
    }
    bool setTimeouts(uint32_t interCharTimeoutMs) override {
        interChar = interCharTimeoutMs;
        return setTimeoutsSucceeds;
    }
    bool raiseRts() override {
        rtsRaised = true;
        return false;
    }
    long write(const uint8_t* bytes, std::size_t count) override {
        if (!writeSucceeds) return -1;
        if (count > writeTakes) count = writeTakes;
        written.emplace_back(reinterpret_cast<const char*>(bytes), count);
        return static_cast<long>(count);
    }
    long read(uint8_t* bytes, std::size_t count) override {
        readSizes.push_back(count);
        if (replies.empty()) return 0;
        std::string& next = replies.front();
        std::size_t n = next.size() < count ? next.size() : count;
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(next[i]);
        next.erase(0, n);
        if (next.empty()) replies.pop_front();
        return static_cast<long>(n);
    }
    // With piecesWithinGap, each scripted chunk is a piece that comes within the gap after
    // the one before it: the read takes pieces until its goal is reached, as a real port does.
    long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) override {
        if (!piecesWithinGap) return read(bytes, count);
        std::size_t got = 0;
        while (got < count && !replies.empty()) {
            got += static_cast<std::size_t>(read(bytes + got, count - got));
            if (goal.reached(bytes, got)) break;
        }
        return static_cast<long>(got);
    }
    void close() override {
        isOpen = false;
        ++closeCount;
    }
    void setDeliveryAllowance(uint32_t ms) override { allowanceMs = ms; }
    LowLatencyAnswer requestLowLatency() override {
        ++lowLatencyRequests;
        if (lowLatency.granted && onLowLatency) onLowLatency();
        return lowLatency;
    }
    void traceNote(std::string_view text) override { notes.emplace_back(text); }

    bool openSucceeds = true;
    bool setLineSucceeds = true;
    bool setTimeoutsSucceeds = true;
    bool writeSucceeds = true;
    bool piecesWithinGap = false;
    std::size_t writeTakes = SIZE_MAX;  // bytes a write gets out before its time-out ends it
    LowLatencyAnswer lowLatency{false, "Operation not permitted"};
    std::function<void()> onLowLatency;  // what granting low latency changes, as a driver would

    std::string openedPath;
    bool isOpen = false;
    uint32_t speed = 0;
    uint32_t interChar = 0;
    bool rtsRaised = false;
    int closeCount = 0;
    std::vector<std::string> written;
    std::vector<std::size_t> readSizes;
    std::deque<std::string> replies;
    uint32_t allowanceMs = 0;
    int lowLatencyRequests = 0;
    std::vector<std::string> notes;
};

}  // namespace kvelt::test
