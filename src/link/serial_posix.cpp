// The serial port on POSIX systems: a termios device driven like a raw Win32 port.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "link/serial_port.h"

namespace kvelt {

namespace {

constexpr int64_t NsPerMs = 1000000;

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 * NsPerMs + now.tv_nsec;
}

// Total time-out of a transfer of count bytes: 2 ms a byte and 100 ms.
int64_t totalTimeoutNs(std::size_t count) {
    return (2 * static_cast<int64_t>(count) + 100) * NsPerMs;
}

bool speedCode(uint32_t lineSpeed, speed_t& code) {
    switch (lineSpeed) {
        case 9600: code = B9600; return true;
        case 19200: code = B19200; return true;
        case 115200: code = B115200; return true;
        default: return false;
    }
}

// Waits until fd is ready for events or the monotonic clock reaches deadlineNs;
// false on time-out or error.
bool waitReady(int fd, short events, int64_t deadlineNs, short& revents) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int64_t left = deadlineNs - monotonicNs();
        if (left <= 0) return false;
        // Rounded up, so that a wait never ends before its deadline.
        int ready = ::poll(&entry, 1, static_cast<int>((left + NsPerMs - 1) / NsPerMs));
        if (ready > 0) {
            revents = entry.revents;
            return true;
        }
        if (ready < 0 && errno != EINTR) return false;
    }
}

class PosixSerialPort final : public SerialPort {
public:
    ~PosixSerialPort() override { close(); }

    bool open(const std::string& devicePath) override {
        close();
        int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        // The lock keeps out everyone who locks too, root included; TIOCEXCL keeps out the
        // other openers but not root. The lock comes first: the exclusive mode belongs to
        // the whole device, so it is set only once the port is ours, and it never stays
        // behind a refused opening. A device that is no terminal fails later, when its line
        // is set.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
            ::ioctl(fd, TIOCNXCL);
            ::close(fd);
            return false;
        }
        // A port starts with nothing pending, whatever an earlier opener left unread.
        ::tcflush(fd, TCIFLUSH);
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
        // A raw line as on the original platform: no line editing, echo, signals, character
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
        if (fd_ < 0) return -1;
        const int64_t totalDeadline = monotonicNs() + totalTimeoutNs(count);
        int64_t deadline = totalDeadline;
        std::size_t done = 0;
        while (done < count) {
            short revents = 0;
            if (!waitReady(fd_, POLLIN, deadline, revents)) break;
            ssize_t n = ::read(fd_, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                // Once bytes have come, the read also ends at the first gap longer than
                // the inter-character time-out.
                int64_t gapEnd = monotonicNs() + int64_t{interCharTimeoutMs_} * NsPerMs + 1;
                deadline = gapEnd < totalDeadline ? gapEnd : totalDeadline;
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (revents & (POLLERR | POLLHUP | POLLNVAL)) break;  // nothing will come
                continue;
            }
            // Ready but nothing to read (a hang-up), or a read error: the read ends here.
            if (n < 0 && done == 0) return -1;
            break;
        }
        return static_cast<long>(done);
    }

    void close() override {
        if (fd_ < 0) return;
        // The exclusive mode belongs to this opening only; the next opener must find it clear.
        ::ioctl(fd_, TIOCNXCL);
        // Output still queued on a stalled line is dropped, so that closing does not wait
        // for the driver to drain it.
        ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    uint32_t interCharTimeoutMs_ = 0;
};

}  // namespace

std::string deviceForPortName(const std::string& portName) {
    if (portName.size() == 4 && portName.compare(0, 3, "COM") == 0 && portName[3] >= '1' &&
        portName[3] <= '4') {
        std::string variable = "KVELT_" + portName;
        if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0')
            return device;
        return "/dev/ttyS" + std::string(1, static_cast<char>(portName[3] - 1));
    }
    return portName;
}

std::unique_ptr<SerialPort> makePosixSerialPort() {
    return std::make_unique<PosixSerialPort>();
}

}  // namespace kvelt
