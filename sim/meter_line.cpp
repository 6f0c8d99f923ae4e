/*
 * Plays the meters of one serial line behind a pseudo terminal. After start() a single thread runs
 * serve(), which reads the client's bytes and feeds them to a reader until a request is complete.
 * handle() lets the addressed meter plan a reply, transmit() gives each byte its time, and
 * deliver() writes the bytes when they are due. Traffic and requests go into a log with times
 * counted from the start. metersMutex_ guards the meters against calls from other threads, and
 * stopping_ ends each wait early.
 */
#include "sim/meter_line.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kvelt {

namespace {

// Paced bytes straight from the line go out in pieces of at most this much line time, well
// below the client's inter-character time-out (10 ms for a scan).
constexpr int64_t PacedPieceNs = 2'000'000;
// A client that takes no bytes for this long is taken as gone; the reply is dropped.
constexpr int64_t StalledWriteNs = 2'000'000'000;
// Bounds how long a poll can delay noticing stopping_.
constexpr int PollSliceMs = 20;

}  // namespace

MeterLine::MeterLine(LineConfig config, const Clock* clock)
    : config_(std::move(config)), clock_(clock ? *clock : systemClock_) {
    // Loops over config_, because the parameter has already been moved from. A null clock has
    // selected the line's own systemClock_.
    for (const MeterConfig& meter : config_.meters)
        meters_.push_back(std::make_unique<VirtualMeter>(meter, clock_));
    // Non-blocking, so asking for a hang-up cannot stall the serving thread. If the pipe fails,
    // both ends are -1 and the request is skipped.
    if (::pipe2(hangUp_, O_CLOEXEC | O_NONBLOCK) != 0) hangUp_[0] = hangUp_[1] = -1;
}

MeterLine::~MeterLine() {
    // The thread may still write to the pipe, so it has to end before the descriptors are closed.
    stop();
    for (int fd : hangUp_)
        if (fd >= 0) ::close(fd);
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
    // nowNs() subtracts startNs_, so it must be zero for the next line to get the absolute time.
    startNs_ = 0;
    startNs_ = nowNs();
    // Cleared before the thread exists; left over from an earlier stop(), it would end serve() at
    // once.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void MeterLine::stop() {
    if (!running()) return;
    stopping_ = true;
    // Joined before the terminal closes, since the thread uses its descriptors until it returns.
    thread_.join();
    terminal_.close();
}

int32_t MeterLine::clockOffsetSec(std::string_view modemNumber) const {
    std::lock_guard lock(metersMutex_);
    for (const auto& meter : meters_)
        if (meter->modemNumber() == modemNumber) return meter->clockOffsetSec();
    // An unknown modem number gives 0, the same as a meter without an offset.
    return 0;
}

// Sleeps in slices of at most 20 ms, so 50 ms take 20, 20 and 10. Returns true once the time has
// come, at once if it is past, and false when the line is stopping.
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
            // Logs only what the terminal took, so a partial write appears as several entries and
            // a dropped rest not at all.
            log_.addBytes(nowNs(), false, bytes.substr(done, static_cast<std::size_t>(n)));
            done += static_cast<std::size_t>(n);
            lastProgress = nowNs();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // Measured from the last progress, not from the first byte: a slow client that keeps
        // reading is never cut off.
        if (nowNs() - lastProgress > StalledWriteNs) return false;
        pollfd out{terminal_.masterFd(), POLLOUT, 0};
        poll(&out, 1, PollSliceMs);
    }
    return true;
}

void MeterLine::transmit(const ReplyPlan& plan, const HeardRequest& request, std::vector<TimedByte> timeline) {
    // Ten bits per byte on the line: at 9600 baud 10^10 / 9600 = 1041666 ns.
    const int64_t byteNs = 10'000'000'000LL / config_.baud;
    const int64_t lineByteNs = config_.pace ? byteNs : 0;
    // The meter starts its reply once the request has crossed the line and it has turned
    // around.
    int64_t at = request.firstByteNs + int64_t{config_.turnaroundMs} * 1'000'000;
    // Only a paced line charges for the request: a frame of 20 bytes counts as 21 byte times,
    // about 21.9 ms.
    if (config_.pace) at += static_cast<int64_t>(request.frame.size() + 1) * byteNs;
    for (const ReplyPiece& piece : plan) {
        // The time runs on through all pieces, so a pause delays its own piece and those after it.
        at += int64_t{piece.pauseBeforeMs} * 1'000'000;
        for (char byte : piece.bytes) {
            at += lineByteNs;
            timeline.push_back({at, byte});
        }
    }
    deliver(timeline);
    // Asked only after deliver() returns, so reply bytes go out before the connection is closed.
    if (std::any_of(plan.begin(), plan.end(), [](const ReplyPiece& piece) { return piece.hangUpAfter; }))
        askServerToHangUp();
}

void MeterLine::askServerToHangUp() {
    const char ask = 'h';
    if (hangUp_[1] >= 0) (void)!::write(hangUp_[1], &ask, 1);
}

void MeterLine::deliver(const std::vector<TimedByte>& timeline) {
    const int64_t lineByteNs = config_.pace ? 10'000'000'000LL / config_.baud : 0;
    std::vector<Delivery> deliveries = config_.adapter.packets()
                                           ? adapterDeliveries(timeline, config_.adapter)
                                           : directDeliveries(timeline, lineByteNs, PacedPieceNs);
    // The first failure drops the rest of the reply; bytes after a gap would only confuse the
    // client.
    for (const Delivery& delivery : deliveries)
        if (!sleepUntil(delivery.atNs) || !writeAll(delivery.bytes)) return;
}

void MeterLine::handle(const HeardRequest& request, std::vector<TimedByte> echo) {
    LineRequest record{request.firstByteNs, request.kind, {}, request.argument};
    ReplyPlan plan;
    {
        // Held only while the meter answers. transmit() sleeps, and holding the lock there would
        // block clockOffsetSec() for the whole reply.
        std::lock_guard lock(metersMutex_);
        if (request.kind == RequestKind::SignOn) {
            // A new sign-on ends the previous session even if no meter has that number. A meter
            // becomes current only if it plans a reply.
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
            // After the answer, as the pointer is still needed for it. Until the next sign-on,
            // further requests get an empty plan.
            if (request.kind == RequestKind::Break) signedOn_ = nullptr;
        }
    }
    log_.addRequest(record);
    // Called even with an empty plan, because the echo still has to go out.
    transmit(plan, request, std::move(echo));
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
        // One time for the whole read; requests completed from the same buffer share it.
        int64_t arrived = nowNs();
        log_.addBytes(arrived, true, std::string_view(reinterpret_cast<char*>(buffer), n));
        // An echoing line hands the bytes back as they cross it, ahead of any reply.
        std::vector<TimedByte> echo;
        if (config_.adapter.echo) {
            const int64_t lineByteNs = config_.pace ? 10'000'000'000LL / config_.baud : 0;
            for (ssize_t i = 0; i < n; ++i)
                echo.push_back({arrived + (i + 1) * lineByteNs, static_cast<char>(buffer[i])});
        }
        for (ssize_t i = 0; i < n && !stopping_; ++i)
            if (auto request = reader_.feed(buffer[i], arrived)) {
                handle(*request, std::move(echo));
                // The echo goes out once, ahead of the first reply; clearing the moved vector
                // keeps a second request in the buffer from sending it again.
                echo.clear();
            }
        // No request was completed by these bytes, so no reply has carried their echo.
        if (!echo.empty()) deliver(echo);
    }
}

}  // namespace kvelt
