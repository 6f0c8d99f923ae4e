#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_port.h"
#include "poll/poll_window.h"
#include "poll/workspace.h"

namespace kvelt::fuzz {

// The poll fuzzer's input: a byte of settings, then what each read of the poll receives,
// the reads separated by ReadSeparator.
//   settings bit 0: scan mode; bit 1: clock-only read; bit 2: the expected serial number is
//   "4711" (else whatever the meter reports); bits 3 to 7: the depth, 0 to 31 days.
inline constexpr std::string_view ReadSeparator = "\xFE\xFD";

// A port whose reads give the scripted pieces one by one (each cut to the size asked for,
// its rest left for the next read); once they run out, reads time out.
class ScriptedReadsPort : public SerialPort {
public:
    std::deque<std::string> reads;

    bool open(const std::string&) override { return true; }
    bool setLine(uint32_t) override { return true; }
    bool setTimeouts(uint32_t) override { return true; }
    bool raiseRts() override { return true; }
    long write(const uint8_t*, std::size_t count) override { return static_cast<long>(count); }
    long read(uint8_t* bytes, std::size_t count) override {
        if (reads.empty()) return 0;
        std::string& next = reads.front();
        std::size_t n = next.size() < count ? next.size() : count;
        std::memcpy(bytes, next.data(), n);
        next.erase(0, n);
        if (next.empty()) reads.pop_front();
        return static_cast<long>(n);
    }
    void close() override {}
};

inline std::deque<std::string> splitReads(std::string_view script) {
    std::deque<std::string> reads;
    for (;;) {
        std::size_t at = script.find(ReadSeparator);
        reads.emplace_back(script.substr(0, at));
        if (at == std::string_view::npos) break;
        script.remove_prefix(at + ReadSeparator.size());
    }
    return reads;
}

// The window as the poll sees it, without a window.
class ScriptWindow : public PollWindow {
public:
    ScriptWindow(const Poll& poll, bool fixedSerial) : poll_(poll), fixedSerial_(fixedSerial) {}
    std::string expectedSerialText() const override {
        return fixedSerial_ ? std::string("4711") : std::string(poll_.serialText);
    }
    void progressRange(int& low, int& high) const override {
        low = 0;
        high = 100;
    }
    void setProgressPosition(int) override {}
    void stepProgress(int16_t) override {}
    void disableProgress() override {}
    void showMessage(std::string_view) override {}

private:
    const Poll& poll_;
    bool fixedSerial_;
};

// Sets up a workspace for one poll from the settings byte; the modem number is "07".
inline void preparePoll(Workspace& workspace, uint8_t settings) {
    workspace.link.replyReadSize = (settings & 1) ? 100 : 200;
    workspace.link.profileReadSize = 2300;
    std::memcpy(workspace.meter.modemNumber, "07", 3);
    resetPoll(workspace.poll, workspace.profile);
    workspace.poll.clockOnly = (settings & 2) ? 1 : 0;
    workspace.poll.depth = settings >> 3;
    workspace.poll.clockOutcome = ClockOutcome::NoCorrection;
}

}  // namespace kvelt::fuzz
