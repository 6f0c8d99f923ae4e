#pragma once

#include <cstdint>

#include "common/broken_time.h"

namespace kvelt {

// The computer clock and the local-time conversions. Conversions always go through the
// C library (localtime_r, mktime), so TZ and libfaketime steer them; tests override now().
class Clock {
public:
    virtual ~Clock() = default;

    // Current calendar time: seconds since 1970-01-01 00:00 UTC.
    virtual int32_t now() const;

    // Calendar seconds to broken-down local time. A time the C library cannot convert
    // gives all fields zero.
    BrokenTime toLocal(int32_t calendarTime) const;

    // Broken-down local time to calendar seconds, normalising the fields in place (mktime),
    // using the daylight-saving flag the time holds. A time that cannot be represented in
    // signed 32-bit seconds gives -1, as the C library does for its own failures, and
    // leaves the fields as they were.
    int32_t toCalendar(BrokenTime& time) const;
};

// A clock whose "now" is set by the test; conversions stay those of the C library.
class SettableClock : public Clock {
public:
    explicit SettableClock(int32_t start = 0) : current_(start) {}
    int32_t now() const override { return current_; }
    void set(int32_t calendarTime) { current_ = calendarTime; }
    void advance(int32_t seconds) { current_ += seconds; }

private:
    int32_t current_;
};

}  // namespace kvelt
