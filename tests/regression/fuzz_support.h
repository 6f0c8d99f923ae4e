#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/current_meter.h"
#include "common/message_sink.h"
#include "link/link_state.h"
#include "link/meter_readout.h"
#include "link/reply_parsers.h"

namespace kvelt::fuzz {

// Every target runs in UTC at a fixed computer time, so that a finding replays the same.
inline constexpr int32_t FuzzNow = 1797329223;  // 2026-12-15 10:07:03 UTC

inline void fixTimeZone() {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
}

class SilentMessages : public MessageSink {
public:
    void showMessage(std::string_view) override { ++shown; }
    int shown = 0;
};

// A reply as the poll hands it to a parser: the received bytes followed by a zero, in a
// buffer no larger than the link's reply buffer.
struct ReplyCopy {
    std::vector<char> text;
    ReplyCopy(const uint8_t* data, std::size_t size) {
        std::size_t n = size < LinkState::ReplySize ? size : LinkState::ReplySize - 1;
        text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + n);
        text.push_back('\0');
    }
    char* c_str() { return text.data(); }
};

// The records a parser reads and writes, fresh for every input.
struct ParserRecords {
    SettableClock clock{FuzzNow};
    BrokenTime parsedTime;
    CurrentMeter meter;
    MeterReadout readout;
    ParserRecords() {
        readout.pollClockTime = FuzzNow;
        readout.pollClock = clock.toLocal(FuzzNow);
        readout.profileIntervalMin = 30;
        computeScaleFactors(readout);
    }
    ReplyContext context() { return ReplyContext{clock, parsedTime, meter, readout}; }
};

}  // namespace kvelt::fuzz
