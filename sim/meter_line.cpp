#include "sim/meter_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include <poll.h>
#include <unistd.h>

namespace kvelt {

namespace {

// Paced replies go out in pieces of at most this much line time, well below the
// client's inter-character time-out (10 ms for a scan).
constexpr int64_t PacedPieceNs = 2'000'000;
// A client that takes no bytes for this long is taken as gone; the reply is dropped.
constexpr int64_t StalledWriteNs = 2'000'000'000;
constexpr int PollSliceMs = 20;

}  // namespace

MeterLine::MeterLine(LineConfig config, const Clock* clock)
    : config_(std::move(config)), clock_(clock ? *clock : systemClock_) {
    for (const MeterConfig& meter : config_.meters)
        meters_.push_back(std::make_unique<VirtualMeter>(meter, clock_));
}

MeterLine::~MeterLine() {
    stop();
}

int64_t MeterLine::nowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           startNs_;
}

bool MeterLine::start(std::string* error) {
    if (running()) return true;
    std::string reason;
    if (!terminal_.open(config_.baud, reason)) {
        if (error) *error = reason;
        return false;
    }
    startNs_ = 0;
    startNs_ = nowNs();
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void MeterLine::stop() {
    if (!running()) return;
    stopping_ = true;
    thread_.join();
    terminal_.close();
}

int32_t MeterLine::clockOffsetSec(std::string_view modemNumber) const {
    std::lock_guard lock(metersMutex_);
    for (const auto& meter : meters_)
        if (meter->modemNumber() == modemNumber) return meter->clockOffsetSec();
    return 0;
}

bool MeterLine::sleepUntil(int64_t deadlineNs) {
    while (!stopping_) {
        int64_t left = deadlineNs - nowNs();
        if (left <= 0) return true;
        int64_t slice = std::min<int64_t>(left, 20'000'000);
        timespec pause{0, static_cast<long>(slice)};
        nanosleep(&pause, nullptr);
    }
    return false;
}

bool MeterLine::writeAll(std::string_view bytes) {
    std::size_t done = 0;
    int64_t lastProgress = nowNs();
    while (done < bytes.size()) {
        if (stopping_) return false;
        ssize_t n = ::write(terminal_.masterFd(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            log_.addBytes(nowNs(), false, bytes.substr(done, static_cast<std::size_t>(n)));
            done += static_cast<std::size_t>(n);
            lastProgress = nowNs();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (nowNs() - lastProgress > StalledWriteNs) return false;
        pollfd out{terminal_.masterFd(), POLLOUT, 0};
        poll(&out, 1, PollSliceMs);
    }
    return true;
}

void MeterLine::transmit(const ReplyPlan& plan, const HeardRequest& request) {
    const int64_t byteNs = 10'000'000'000LL / config_.baud;
    // The meter starts its reply once the request has crossed the line and it has turned
    // around.
    int64_t startAt = request.firstByteNs + int64_t{config_.turnaroundMs} * 1'000'000;
    if (config_.pace) startAt += static_cast<int64_t>(request.frame.size() + 1) * byteNs;
    if (!sleepUntil(startAt)) return;

    for (const ReplyPiece& piece : plan) {
        if (piece.pauseBeforeMs > 0 && !sleepUntil(nowNs() + int64_t{piece.pauseBeforeMs} * 1'000'000))
            return;
        if (piece.bytes.empty()) continue;
        if (!config_.pace) {
            if (!writeAll(piece.bytes)) return;
            continue;
        }
        std::size_t chunk = static_cast<std::size_t>(std::max<int64_t>(1, PacedPieceNs / byteNs));
        int64_t lineTime = nowNs();
        for (std::size_t at = 0; at < piece.bytes.size(); at += chunk) {
            std::string_view part = std::string_view(piece.bytes).substr(at, chunk);
            if (!writeAll(part)) return;
            lineTime += static_cast<int64_t>(part.size()) * byteNs;
            if (!sleepUntil(lineTime)) return;
        }
    }
}

void MeterLine::handle(const HeardRequest& request) {
    LineRequest record{request.firstByteNs, request.kind, {}, request.argument};
    ReplyPlan plan;
    {
        std::lock_guard lock(metersMutex_);
        if (request.kind == RequestKind::SignOn) {
            signedOn_ = nullptr;
            for (const auto& meter : meters_)
                if (meter->modemNumber() == request.argument) {
                    record.modemNumber = meter->modemNumber();
                    plan = meter->answer(request);
                    if (!plan.empty()) signedOn_ = meter.get();
                }
        } else if (signedOn_) {
            record.modemNumber = signedOn_->modemNumber();
            plan = signedOn_->answer(request);
            if (request.kind == RequestKind::Break) signedOn_ = nullptr;
        }
    }
    log_.addRequest(record);
    transmit(plan, request);
}

void MeterLine::serve() {
    uint8_t buffer[4096];
    while (!stopping_) {
        pollfd fds[2] = {{terminal_.masterFd(), POLLIN, 0}, {terminal_.watchFd(), POLLIN, 0}};
        if (poll(fds, 2, PollSliceMs) <= 0) continue;
        if (fds[1].revents & POLLIN) terminal_.handleSlaveCloses();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(terminal_.masterFd(), buffer, sizeof buffer);
        if (n <= 0) {
            // No client and no held slave would read EIO here; wait instead of spinning.
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        int64_t arrived = nowNs();
        log_.addBytes(arrived, true, std::string_view(reinterpret_cast<char*>(buffer), n));
        for (ssize_t i = 0; i < n && !stopping_; ++i)
            if (auto request = reader_.feed(buffer[i], arrived)) handle(*request);
    }
}

}  // namespace kvelt
