#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvelt::bench {

// The monotonic clock in nanoseconds, as the benchmarks time runs.
int64_t steadyNs();

// One run of a program measured from outside: exit status, start and end on the monotonic
// clock, and the child's peak resident memory.
struct ChildRun {
    int status = -1;
    int64_t startNs = 0;
    int64_t endNs = 0;
    long maxRssKb = 0;
};

// Runs args[0] with args in folder, its output thrown away, and waits for it.
ChildRun runChild(const std::string& folder, const std::vector<std::string>& args);

}  // namespace kvelt::bench
