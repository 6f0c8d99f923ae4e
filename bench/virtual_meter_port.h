#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "link/serial_port.h"
#include "sim/meter_config.h"
#include "sim/request_reader.h"
#include "sim/virtual_meter.h"

namespace kvelt::bench {

// A serial port whose far end is the virtual meters of a line configuration, in this
// process: no pseudo-terminal and no waiting. Every write is heard by the meters as the
// line would hear it; each read takes what a real read would have collected: a reply
// piece sent after a pause longer than the inter-character time-out comes with the next
// read, silence gives 0 bytes at once. Used to measure the CPU cost of a poll and to
// capture meter replies as fuzzing seeds.
class VirtualMeterPort : public SerialPort {
public:
    VirtualMeterPort(const LineConfig& config, const Clock& clock);

    bool open(const std::string&) override { return true; }
    bool setLine(uint32_t) override { return true; }
    bool setTimeouts(uint32_t interCharTimeoutMs) override {
        interCharMs_ = interCharTimeoutMs;
        return true;
    }
    bool raiseRts() override { return true; }
    long write(const uint8_t* bytes, std::size_t count) override;
    long read(uint8_t* bytes, std::size_t count) override;
    void close() override {}

    // What each read returned, in order (empty for a read that timed out).
    const std::vector<std::string>& readsReturned() const { return reads_; }
    // Every request heard and the reply the meters planned for it, all pieces joined.
    struct HeardReply {
        RequestKind kind = RequestKind::Unknown;
        std::string reply;
    };
    const std::vector<HeardReply>& replies() const { return replies_; }
    void keepHistory(bool keep) { keepHistory_ = keep; }

private:
    struct Pending {
        std::string bytes;
        bool afterPause = false;  // starts a new read
    };

    std::vector<std::unique_ptr<VirtualMeter>> meters_;
    VirtualMeter* signedOn_ = nullptr;
    RequestReader reader_;
    std::deque<Pending> pending_;
    uint32_t interCharMs_ = 15;
    int64_t fakeNs_ = 0;
    bool keepHistory_ = true;
    std::vector<std::string> reads_;
    std::vector<HeardReply> replies_;
};

}  // namespace kvelt::bench
