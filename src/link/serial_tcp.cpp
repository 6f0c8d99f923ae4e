// A serial server's line over a raw TCP connection: the bytes of the line and nothing else,
// as serial servers and RS-485/Ethernet converters serve it. The line's speed is set on the
// server; the link's time-outs are kept here as on a serial port.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/address_lookup.h"
#include "link/fd_transfer.h"
#include "link/line_delivery.h"
#include "link/serial_port.h"

namespace kvelt {

namespace {

constexpr int64_t NsPerMs = 1000000;
// A server that drops the line unnoticed is found within about half a minute.
constexpr int KeepAliveIdleSec = 10;
constexpr int KeepAliveIntervalSec = 5;
constexpr int KeepAliveProbes = 3;

PortFailureCause causeOfConnectError(int error) {
    switch (error) {
        case ECONNREFUSED: return PortFailureCause::Refused;
        case ETIMEDOUT: return PortFailureCause::TimedOut;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case EADDRNOTAVAIL: return PortFailureCause::Unreachable;
        default: return PortFailureCause::Other;
    }
}

void keepAlive(int fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepAliveIdleSec, sizeof KeepAliveIdleSec);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepAliveIntervalSec, sizeof KeepAliveIntervalSec);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepAliveProbes, sizeof KeepAliveProbes);
    // A request goes out whole at once, not held back to join a later one.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

class TcpSerialPort final : public SerialPort {
public:
    TcpSerialPort(uint32_t connectTimeoutMs, AddressLookup lookup)
        : connectTimeoutMs_(connectTimeoutMs), lookup_(std::move(lookup)) {}
    ~TcpSerialPort() override { close(); }

    bool open(const std::string& device) override {
        close();
        failure_ = PortFailure{};
        loss_ = LineLoss{};
        DeviceTextFault fault = DeviceTextFault::None;
        std::optional<ServerAddress> server = serverAddressOf(device, fault);
        if (!server) return failed(PortFailureCause::Unreachable, device, std::string(deviceTextFaultText(fault)));

        // The name's lookup counts against the connection's time limit.
        const int64_t deadline = monotonicNs() + int64_t{connectTimeoutMs_} * NsPerMs;
        AddressList found = lookUpBefore(lookup_, server->host, std::to_string(server->port), deadline);
        if (found.outcome == AddressList::TimedOut)
            return failed(PortFailureCause::TimedOut, device, "the host name lookup did not finish in time");
        if (found.outcome == AddressList::Failed)
            return failed(PortFailureCause::Unreachable, device, ::gai_strerror(found.error));

        PortFailureCause cause = PortFailureCause::Unreachable;
        int lastError = EHOSTUNREACH;
        for (addrinfo* address = found.addresses.get(); address != nullptr && fd_ < 0; address = address->ai_next) {
            int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
            if (fd < 0) continue;
            int error = connectBefore(fd, address, deadline);
            if (error == 0) {
                keepAlive(fd);
                fd_ = fd;
                break;
            }
            ::close(fd);
            lastError = error;
            cause = causeOfConnectError(error);
        }
        if (fd_ < 0) return failed(cause, device, std::strerror(lastError));
        return true;
    }

    bool setLine(uint32_t lineSpeed) override {
        return fd_ >= 0 && (lineSpeed == 9600 || lineSpeed == 19200 || lineSpeed == 115200);
    }

    bool setTimeouts(uint32_t interCharTimeoutMs) override {
        if (fd_ < 0) return false;
        interCharTimeoutMs_ = interCharTimeoutMs;
        return true;
    }

    void setDeliveryAllowance(uint32_t allowanceMs) override { allowanceMs_ = allowanceMs; }

    bool raiseRts() override { return false; }  // a raw connection carries no control lines

    long write(const uint8_t* bytes, std::size_t count) override {
        if (fd_ < 0) return -1;
        int64_t deadline = monotonicNs() + totalTimeoutNs(count);
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = ::send(fd_, bytes + done, count - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                noteClosedBy(errno);
                return done > 0 ? static_cast<long>(done) : -1;
            }
            short revents = 0;
            if (!waitReady(fd_, POLLOUT, deadline, revents)) break;
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) return done > 0 ? static_cast<long>(done) : -1;
        }
        return static_cast<long>(done);
    }

    long read(uint8_t* bytes, std::size_t count) override { return readNoting(bytes, count, nullptr); }

    long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) override {
        return readNoting(bytes, count, &goal);
    }

    void close() override {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
    }

    PortFailure openFailure() const override { return failure_; }
    LineLoss lineLoss() const override { return loss_; }

private:
    // A read that also notes a server that closed the connection under it.
    long readNoting(uint8_t* bytes, std::size_t count, const ReadGoal* goal) {
        ReadEnding ending;
        long got = readWithTimeouts(fd_, bytes, count, interCharTimeoutMs_ + allowanceMs_, goal, &ending);
        if (ending.endOfStream) noteLoss({LineLossCause::ServerClosed, {}});
        else noteClosedBy(ending.error);
        return got;
    }

    // A reset or a broken pipe is the server closing too, abruptly; other errors are not.
    void noteClosedBy(int error) {
        if (error == ECONNRESET || error == EPIPE) noteLoss({LineLossCause::ServerClosed, std::strerror(error)});
    }

    // The first loss stands: what follows it is its consequence.
    void noteLoss(LineLoss loss) {
        if (!loss_.lost()) loss_ = std::move(loss);
    }

    // 0 when connected before the deadline, else the error.
    static int connectBefore(int fd, const addrinfo* address, int64_t deadline) {
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) return 0;
        if (errno != EINPROGRESS) return errno;
        short revents = 0;
        if (!waitReady(fd, POLLOUT, deadline, revents)) return ETIMEDOUT;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        return error;
    }

    bool failed(PortFailureCause cause, const std::string& device, std::string why) {
        failure_ = networkFailure(cause, device, std::move(why));
        return false;
    }

    uint32_t connectTimeoutMs_;
    AddressLookup lookup_;
    uint32_t allowanceMs_ = DefaultNetworkAllowanceMs;
    uint32_t interCharTimeoutMs_ = 0;
    int fd_ = -1;
    PortFailure failure_;
    LineLoss loss_;
};

}  // namespace

std::unique_ptr<SerialPort> makeTcpSerialPort(uint32_t connectTimeoutMs, AddressLookup lookup) {
    return std::make_unique<TcpSerialPort>(connectTimeoutMs, lookup ? std::move(lookup) : systemAddressLookup());
}

}  // namespace kvelt
