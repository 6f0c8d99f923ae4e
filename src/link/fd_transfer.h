#pragma once

#include <cstddef>
#include <cstdint>

#include "link/serial_port.h"

namespace kvelt {

// The link's time-out rules on a descriptor, shared by the serial and the network ports.

int64_t monotonicNs();

// Total time-out of a transfer of count bytes: 2 ms a byte and 100 ms.
int64_t totalTimeoutNs(std::size_t count);

// Waits until fd is ready for events or the monotonic clock reaches deadlineNs;
// false on time-out or error.
bool waitReady(int fd, short events, int64_t deadlineNs, short& revents);

// What else ended a read besides its time-outs and goal: the other end closed (a read that
// gave end of stream), or the system's error of a failed read.
struct ReadEnding {
    bool endOfStream = false;
    int error = 0;
};

// Reads up to count bytes: ends at the total time-out, once a byte has come at the first
// gap longer than gapMs, and as soon as the goal (if any) is reached. Bytes read, or -1
// when the read failed first. ending, when given, learns what else ended it.
long readWithTimeouts(int fd, uint8_t* bytes, std::size_t count, uint32_t gapMs, const ReadGoal* goal,
                      ReadEnding* ending = nullptr);

}  // namespace kvelt
