#include "link/fd_transfer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace kvelt {

namespace {
constexpr int64_t NsPerMs = 1000000;
}

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 * NsPerMs + now.tv_nsec;
}

int64_t totalTimeoutNs(std::size_t count) {
    return (2 * static_cast<int64_t>(count) + 100) * NsPerMs;
}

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

long readWithTimeouts(int fd, uint8_t* bytes, std::size_t count, uint32_t gapMs, const ReadGoal* goal,
                      ReadEnding* ending) {
    if (fd < 0) return -1;
    const int64_t totalDeadline = monotonicNs() + totalTimeoutNs(count);
    int64_t deadline = totalDeadline;
    std::size_t done = 0;
    while (done < count) {
        short revents = 0;
        if (!waitReady(fd, POLLIN, deadline, revents)) break;
        ssize_t n = ::read(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            if (goal != nullptr && goal->reached(bytes, done)) break;
            // Once bytes have come, the read also ends at the first gap longer than gapMs.
            int64_t gapEnd = monotonicNs() + int64_t{gapMs} * NsPerMs + 1;
            deadline = gapEnd < totalDeadline ? gapEnd : totalDeadline;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (revents & (POLLERR | POLLHUP | POLLNVAL)) break;  // nothing will come
            continue;
        }
        // Ready but nothing to read (a hang-up), or a read error: the read ends here.
        if (ending != nullptr) {
            ending->endOfStream = n == 0;
            ending->error = n < 0 ? errno : 0;
        }
        if (n < 0 && done == 0) return -1;
        break;
    }
    return static_cast<long>(done);
}

}  // namespace kvelt
