#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace kvelt {

// Tries attempt until it succeeds or waitMs have passed; another program holds a file only
// for the moment of its own load or save.
template <typename Attempt>
bool retryWhileHeld(int32_t waitMs, Attempt attempt) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(waitMs);
    while (!attempt()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kvelt
