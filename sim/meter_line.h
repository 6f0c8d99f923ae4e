#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "sim/byte_delivery.h"
#include "sim/line_log.h"
#include "sim/meter_config.h"
#include "sim/pseudo_terminal.h"
#include "sim/request_reader.h"
#include "sim/virtual_meter.h"

namespace kvelt {

// A virtual serial line with meters on it, served on a pseudo-terminal by a thread of its
// own. A client opens slavePath() as its serial port. Each meter answers a sign-on
// "/?NN" CR only when NN is its modem number and stays silent otherwise; the meter signed
// on answers the checksummed requests until the break request or the next sign-on.
//
//     MeterLine line(config);               // LineConfig: parseLineConfig / loadLineConfig
//     if (!line.start(&error)) ...;
//     ... client opens line.slavePath(), polls ...
//     line.log().countRequests(RequestKind::ProfileDay, "03");
//     line.stop();                          // also done by the destructor
//
// The meters' clocks are the clock given (the system clock by default) plus each meter's
// offset, so tests can share a SettableClock with the client.
class MeterLine {
public:
    explicit MeterLine(LineConfig config, const Clock* clock = nullptr);
    MeterLine(const MeterLine&) = delete;
    MeterLine& operator=(const MeterLine&) = delete;
    ~MeterLine();

    // Opens the pseudo-terminal and starts serving; false with a reason on failure.
    bool start(std::string* error = nullptr);
    // Stops serving and closes the pseudo-terminal; a reply being sent is broken off.
    void stop();
    bool running() const { return thread_.joinable(); }

    // The device a client opens; valid after start().
    const std::string& slavePath() const { return terminal_.slavePath(); }
    uint32_t baud() const { return config_.baud; }

    // Every byte in both directions and the recognised requests (see line_log.h); call
    // log().openFile(path) before start() to have them written to a file as well.
    LineLog& log() { return log_; }
    const LineLog& log() const { return log_; }

    // The clock offset of the meter with this modem number (moved by clock writes), or 0.
    int32_t clockOffsetSec(std::string_view modemNumber) const;

    // Readable each time a meter's fault asks the serial server in front of the line to
    // drop its client (a hang_up fault); a server serving the line watches it and takes
    // what it holds. Owned by the line; -1 when it could not be made.
    int hangUpFd() const { return hangUp_[0]; }

private:
    void serve();
    void handle(const HeardRequest& request, std::vector<TimedByte> echo);
    // The echo (if any) and the reply, each byte at the time it crosses the line.
    void transmit(const ReplyPlan& plan, const HeardRequest& request, std::vector<TimedByte> timeline);
    // Hands the bytes to the client as the line, or the adapter in front of it, does.
    void deliver(const std::vector<TimedByte>& timeline);
    void askServerToHangUp();
    bool writeAll(std::string_view bytes);
    bool sleepUntil(int64_t deadlineNs);
    int64_t nowNs() const;

    LineConfig config_;
    Clock systemClock_;
    const Clock& clock_;
    std::vector<std::unique_ptr<VirtualMeter>> meters_;
    VirtualMeter* signedOn_ = nullptr;
    mutable std::mutex metersMutex_;

    PseudoTerminal terminal_;
    RequestReader reader_;
    LineLog log_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int64_t startNs_ = 0;
    int hangUp_[2] = {-1, -1};  // the read end for the serial server, the write end for the meters
};

}  // namespace kvelt
