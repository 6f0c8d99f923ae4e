/*
 * Relays bytes between one loopback TCP client and the line's device, queueing each chunk until
 * its imitated network delay has passed. start() binds the listener and launches a single thread,
 * whose loop keeps both descriptors and both queues as locals, so they need no lock. The loop
 * polls, queues what it read with a due time, then writes what is due. stop() reaches the loop
 * through the atomic stopping_ and joins it before closing the listener the loop polls.
 */
#include "sim/tcp_bridge.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <optional>
#include <string_view>

#include "link/serial_port.h"

namespace kvelt {

namespace {

// Steady time, so that setting the computer's clock neither releases chunks early nor holds them
// back.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bytes on their way, each chunk with the time it is due.
struct DelayedBytes {
    std::deque<std::pair<int64_t, std::string>> chunks;
    // Kept after the queue runs empty; only clear() resets it.
    int64_t lastDueNs = 0;

    // With 50 ms latency, a chunk read at 0 ms that draws 30 ms of jitter is due at 80; one read
    // at 10 ms that draws 5 would be due at 65 and is raised to 80.
    void add(std::string bytes, int64_t dueNs) {
        lastDueNs = std::max(lastDueNs, dueNs);  // never before the chunk ahead of it
        chunks.emplace_back(lastDueNs, std::move(bytes));
    }
    // Writes what is due; false when the receiver is gone.
    bool deliver(int fd) {
        while (!chunks.empty() && chunks.front().first <= nowNs()) {
            std::string& bytes = chunks.front().second;
            while (!bytes.empty()) {
                // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
                // would end the process.
                ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                // A line opened as a device is not a socket, so send refuses it and write takes
                // over; the checks below then judge write's result.
                if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data(), bytes.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && errno == EAGAIN) {
                    // A full buffer on the non-blocking line is no failure: wait up to 20 ms for
                    // room and try again.
                    pollfd out{fd, POLLOUT, 0};
                    ::poll(&out, 1, 20);
                    continue;
                }
                if (n <= 0) return false;
                // After a partial write the rest stays at the front, ahead of later chunks.
                bytes.erase(0, static_cast<std::size_t>(n));
            }
            chunks.pop_front();
        }
        return true;
    }
    // INT64_MAX when empty, so that the minimum taken in serve() ignores this queue.
    int64_t nextDueNs() const { return chunks.empty() ? INT64_MAX : chunks.front().first; }
    void clear() {
        chunks.clear();
        lastDueNs = 0;
    }
};

// The line's device, opened without waiting; or, given as "tcp:HOST:PORT", a connection to a
// serial server on the far side of the imitated network.
int openLine(const std::string& device) {
    DeviceTextFault fault = DeviceTextFault::None;
    std::optional<ServerAddress> address = serverAddressOf(device, fault);
    // Text with a fault in it stops here instead of being opened as a path.
    if (fault != DeviceTextFault::None) return -1;
    // O_NOCTTY keeps the device from becoming the process's controlling terminal; O_NONBLOCK keeps
    // reads from stalling the loop.
    if (!address) return ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address->host.c_str(), std::to_string(address->port).c_str(), &hints, &found) != 0) return -1;
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0) return -1;
    // Non-blocking is set only now, so that connect above gave a final result and not EINPROGRESS.
    // TCP_NODELAY keeps small writes from waiting on top of the configured delay.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

}  // namespace

TcpBridge::TcpBridge(std::string lineDevice, Options options)
    : lineDevice_(std::move(lineDevice)), options_(options) {}

TcpBridge::~TcpBridge() {
    stop();
}

bool TcpBridge::start(std::string& error) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(options_.port);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = std::string("cannot listen on TCP port ") + std::to_string(options_.port) + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    // Read back through getsockname, since port 0 lets the system choose.
    port_ = ntohs(address.sin_port);
    // Cleared before the thread starts, or a bridge started again after stop() would leave its
    // loop at once.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Can be called repeatedly, and the destructor calls it too: an unjoinable thread and a listener
// of -1 are passed over.
void TcpBridge::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

void TcpBridge::serve() {
    // The fixed seed gives every run the same sequence of jitter draws.
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> jitter(0, options_.jitterMs);
    auto dueNs = [&] { return nowNs() + int64_t{options_.latencyMs + jitter(random)} * 1'000'000; };

    int client = -1;
    int line = -1;
    DelayedBytes toLine, toClient;
    // Closes client and line as a pair and drops undelivered bytes, so nothing from one connection
    // reaches the next.
    auto hangUp = [&] {
        if (client >= 0) ::close(client);
        if (line >= 0) ::close(line);
        client = line = -1;
        toLine.clear();
        toClient.clear();
    };
    char buffer[4096];
    while (!stopping_) {
        // poll ignores negative descriptors, so an absent client, line or hang-up descriptor keeps
        // its slot and the indexes below stay fixed.
        pollfd fds[4] = {{listener_, POLLIN, 0}, {client, POLLIN, 0}, {line, POLLIN, 0}, {options_.hangUpFd, POLLIN, 0}};
        // Sleeps until the next chunk is due, but at most 20 ms, so that stopping_ is looked at
        // regularly. The wait is rounded up: 300,000 ns left becomes 1 ms, where 0 would make the
        // loop spin.
        int64_t wakeNs = std::min({toLine.nextDueNs(), toClient.nextDueNs(), nowNs() + 20'000'000});
        int waitMs = static_cast<int>(std::max<int64_t>(0, (wakeNs - nowNs() + 999'999) / 1'000'000));
        ::poll(fds, 4, waitMs);

        // Told to hang up: the client's connection is closed with what was on its way.
        if (fds[3].revents & POLLIN) {
            // Drained so that one request does not hang up again on the next round. The descriptor
            // must be non-blocking, or the read after the last byte would hold the loop.
            while (::read(options_.hangUpFd, buffer, sizeof buffer) > 0) {
            }
            hangUp();
            continue;
        }

        if (fds[0].revents & POLLIN) {
            int accepted = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted >= 0) {
                hangUp();  // the newer client takes the line
                int on = 1;
                ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                client = accepted;
                line = openLine(lineDevice_);
                if (line < 0) hangUp();
                // The remaining poll results belong to the descriptors just closed, whose numbers
                // may already be in use again.
                continue;
            }
        }
        // A hang-up or error without data also goes to recv, whose result of 0 or less ends the
        // connection.
        if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                hangUp();
                continue;
            }
            toLine.add(std::string(buffer, static_cast<std::size_t>(n)), dueNs());
        }
        if (line >= 0 && (fds[2].revents & POLLIN)) {
            ssize_t n = ::read(line, buffer, sizeof buffer);
            if (n > 0) toClient.add(std::string(buffer, static_cast<std::size_t>(n)), dueNs());
            // A serial server that hangs up ends the client's connection too.
            if (n == 0 && serialServerAddress(lineDevice_)) {
                hangUp();
                continue;
            }
        }
        // Client and line are both open or both closed here, so testing one is enough.
        if (client >= 0 && (!toLine.deliver(line) || !toClient.deliver(client))) hangUp();
    }
    hangUp();
}

}  // namespace kvelt
