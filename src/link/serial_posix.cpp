// The serial port on POSIX systems: a termios device set to a raw 8-bit line.

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "link/fd_transfer.h"
#include "link/serial_port.h"

namespace kvelt {

namespace {

bool speedCode(uint32_t lineSpeed, speed_t& code) {
    switch (lineSpeed) {
        case 9600: code = B9600; return true;
        case 19200: code = B19200; return true;
        case 115200: code = B115200; return true;
        default: return false;
    }
}

class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { close(); }

    bool open(const std::string& devicePath) override {
        close();
        failure_ = PortFailure{};
        int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return failed(devicePath, errno);
        // Anything but a terminal is refused here, with its cause, before any setting.
        if (!::isatty(fd)) {
            ::close(fd);
            return failed(devicePath, ENOTTY);
        }
        // The lock keeps out everyone who locks too, root included; TIOCEXCL keeps out the
        // other openers but not root. The lock comes first: the exclusive mode belongs to
        // the whole device, so it is set only once the port is ours, and it never stays
        // behind a refused opening.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(fd);
            return failed(devicePath, error);
        }
        if (::ioctl(fd, TIOCEXCL) != 0) {
            int error = errno;
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return failed(devicePath, error);
        }
        // A port starts with nothing pending, whatever an earlier opener left unread.
        ::tcflush(fd, TCIFLUSH);
        failures_.forget();
        fd_ = fd;
        return true;
    }

    bool setLine(uint32_t lineSpeed) override {
        speed_t speed{};
        termios settings{};
        if (fd_ < 0 || !speedCode(lineSpeed, speed) || ::tcgetattr(fd_, &settings) != 0) return false;
        if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) return false;
        // 8 data bits, no parity, one stop bit, receiver on.
        settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
        settings.c_cflag |= CS8 | CREAD;
        // A raw line: no line editing, echo, signals, character
        // translation or output processing, and no software flow control, so that an XOFF
        // byte of line noise neither stalls the output nor is taken out of a reply. Hardware
        // flow control (CRTSCTS) stays as it was.
        settings.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
        settings.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK | IXON |
                              IXOFF | IXANY);
#ifdef IUCLC
        settings.c_iflag &= ~IUCLC;
#endif
        settings.c_oflag &= ~OPOST;
        // Reads never block in the driver; the time-outs are kept by poll().
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 0;
        return ::tcsetattr(fd_, TCSANOW, &settings) == 0;
    }

    bool setTimeouts(uint32_t interCharTimeoutMs) override {
        if (fd_ < 0) return false;
        interCharTimeoutMs_ = interCharTimeoutMs;
        return true;
    }

    bool raiseRts() override {
        int bits = TIOCM_RTS;
        return fd_ >= 0 && ::ioctl(fd_, TIOCMBIS, &bits) == 0;
    }

    long write(const uint8_t* bytes, std::size_t count) override {
        if (fd_ < 0) return -1;
        int64_t deadline = monotonicNs() + totalTimeoutNs(count);
        std::size_t done = 0;
        while (done < count) {
            ssize_t n = ::write(fd_, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A failure fails the whole write, however many bytes went out before it.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            short revents = 0;
            if (!waitReady(fd_, POLLOUT, deadline, revents)) break;
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) return -1;
        }
        return static_cast<long>(done);
    }

    long read(uint8_t* bytes, std::size_t count) override {
        return readWithTimeouts(fd_, bytes, count, interCharTimeoutMs_ + allowanceMs_, nullptr);
    }

    long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) override {
        return readWithTimeouts(fd_, bytes, count, interCharTimeoutMs_ + allowanceMs_, &goal);
    }

    void setDeliveryAllowance(uint32_t allowanceMs) override { allowanceMs_ = allowanceMs; }

    LowLatencyAnswer requestLowLatency() override {
        if (fd_ < 0) return {false, "the port is not open"};
        serial_struct settings{};
        if (::ioctl(fd_, TIOCGSERIAL, &settings) != 0) return {false, std::strerror(errno)};
        if (settings.flags & ASYNC_LOW_LATENCY) return {true, {}};
        serial_struct low = settings;
        low.flags |= ASYNC_LOW_LATENCY;
        if (::ioctl(fd_, TIOCSSERIAL, &low) != 0) return {false, std::strerror(errno)};
        savedSerial_ = settings;
        return {true, {}};
    }

    void close() override {
        if (fd_ < 0) return;
        // The adapter's latency as the next opener expects to find it.
        if (savedSerial_) ::ioctl(fd_, TIOCSSERIAL, &*savedSerial_);
        savedSerial_.reset();
        // The exclusive mode belongs to this opening only; the next opener must find it clear.
        ::ioctl(fd_, TIOCNXCL);
        // Output still queued on a stalled line is dropped, so that closing does not wait
        // for the driver to drain it.
        ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }

    PortFailure openFailure() const override { return failure_; }

private:
    bool failed(const std::string& devicePath, int error) {
        failure_ = failures_.diagnose(RootedDeviceTree(), devicePath, error);
        return false;
    }

    PortFailure failure_;
    PortFailureMemory failures_;
    int fd_ = -1;
    uint32_t interCharTimeoutMs_ = 0;
    uint32_t allowanceMs_ = 0;
    std::optional<serial_struct> savedSerial_;  // the setting before low latency was asked for
};

}  // namespace

std::unique_ptr<SerialPort> makePosixSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

}  // namespace kvelt
