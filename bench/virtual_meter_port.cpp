/*
 * Hands each written request straight to the virtual meters and queues their replies for the
 * following reads. The queue, pending_, is split where a real read would have timed out, and
 * signedOn_ carries the addressed meter from one write to the next.
 */
#include "bench/virtual_meter_port.h"

namespace kvelt::bench {

VirtualMeterPort::VirtualMeterPort(const LineConfig& config, const Clock& clock) {
    for (const MeterConfig& meter : config.meters)
        meters_.push_back(std::make_unique<VirtualMeter>(meter, clock));
}

long VirtualMeterPort::write(const uint8_t* bytes, std::size_t count) {
    // Requests are taken apart byte by byte; a millisecond passes between writes so that
    // the reader never takes a request for an abandoned one.
    fakeNs_ += 1'000'000;
    for (std::size_t i = 0; i < count; ++i) {
        auto request = reader_.feed(bytes[i], fakeNs_);
        if (!request) continue;
        ReplyPlan plan;
        if (request->kind == RequestKind::SignOn) {
            // A new sign-on drops the earlier one even if no meter answers it, so later requests
            // get no reply until a sign-on succeeds.
            signedOn_ = nullptr;
            for (const auto& meter : meters_)
                if (meter->modemNumber() == request->argument) {
                    plan = meter->answer(*request);
                    if (!plan.empty()) signedOn_ = meter.get();
                }
        } else if (signedOn_) {
            plan = signedOn_->answer(*request);
            // Cleared only after the answer is planned, so the meter still handles the break
            // itself.
            if (request->kind == RequestKind::Break) signedOn_ = nullptr;
        }
        std::string whole;
        for (const ReplyPiece& piece : plan) {
            if (piece.bytes.empty()) continue;
            // With a 15 ms time-out, a 15 ms pause joins the bytes before it, and 16 ms starts a
            // new entry.
            bool pause = piece.pauseBeforeMs > static_cast<int32_t>(interCharMs_);
            if (pending_.empty() || pause)
                pending_.push_back({piece.bytes, pause});
            else
                pending_.back().bytes += piece.bytes;
            whole += piece.bytes;
        }
        if (keepHistory_) replies_.push_back({request->kind, whole});
    }
    return static_cast<long>(count);
}

long VirtualMeterPort::read(uint8_t* bytes, std::size_t count) {
    std::string got;
    if (!pending_.empty()) {
        Pending& next = pending_.front();
        // A read stops at the end of one entry; what exceeds count stays queued for the next read.
        std::size_t n = next.bytes.size() < count ? next.bytes.size() : count;
        got = next.bytes.substr(0, n);
        next.bytes.erase(0, n);
        if (next.bytes.empty()) pending_.pop_front();
    }
    for (std::size_t i = 0; i < got.size(); ++i) bytes[i] = static_cast<uint8_t>(got[i]);
    if (keepHistory_) reads_.push_back(got);
    return static_cast<long>(got.size());
}

}  // namespace kvelt::bench
