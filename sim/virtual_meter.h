#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/clock.h"
#include "sim/meter_config.h"
#include "sim/request_reader.h"

namespace kvelt {

// A part of a reply, sent after a pause (the first part normally without one).
struct ReplyPiece {
    std::string bytes;
    int32_t pauseBeforeMs = 0;
    bool hangUpAfter = false;  // then the serial server in front of the line drops its client
};
using ReplyPlan = std::vector<ReplyPiece>;  // empty: the meter stays silent

// One meter: its clock (the computer clock of `clock` plus an offset that a clock write
// moves), its replies, and the faults that spoil them. Not thread-safe: the line serves
// its meters from one thread.
class VirtualMeter {
public:
    VirtualMeter(MeterConfig config, const Clock& clock);

    const std::string& modemNumber() const { return config_.modemNumber; }
    const MeterConfig& config() const { return config_; }

    // The reply to a request addressed to this meter: a sign-on with its number, or any
    // other request while it is signed on. A clock write moves the clock whatever the
    // reply; a well-formed frame the meter does not know, or one with a wrong checksum,
    // is answered with NAK.
    ReplyPlan answer(const HeardRequest& request);

    int32_t clockOffsetSec() const { return clockOffsetSec_; }
    int32_t meterTime() const;

private:
    struct NormalReply {
        std::string block;
        bool checksummed = false;
    };
    NormalReply normalReply(const HeardRequest& request, int maxProfileLines);
    const FaultRule* takeFault(const HeardRequest& request, bool checksummed);
    int32_t todayNumber() const;

    MeterConfig config_;
    const Clock& clock_;
    int32_t clockOffsetSec_ = 0;
    std::vector<int32_t> matches_;  // matching requests seen, per fault rule
};

}  // namespace kvelt
