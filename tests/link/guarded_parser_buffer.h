#pragma once

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/clock.h"
#include "link/reply_parsers.h"
#include "support/test_times.h"

namespace kvelt::test {

// What the parsers work on, fresh for each test, in a fixed time zone: the reply in a buffer
// guarded against writes past its end, and the context the parsers fill.
struct GuardedParserBuffer {
    explicit GuardedParserBuffer(const char* timeZone = "UTC") {
        setenv("TZ", timeZone, 1);
        tzset();
        computeScaleFactors(readout);
    }

    // Copies text into the reply area, zero-terminated, with a guard of 'G' bytes after it.
    char* load(std::string_view text) {
        std::memset(reply, 'G', sizeof reply);
        std::memcpy(reply, text.data(), text.size());
        reply[text.size()] = '\0';
        return reply;
    }
    // The guard after the text is intact: nothing was written past the zero.
    bool guardIntact(std::size_t textSize) const {
        for (std::size_t i = textSize + 1; i < sizeof reply; ++i)
            if (reply[i] != 'G') return false;
        return true;
    }

    SettableClock clock;
    BrokenTime parsed;
    CurrentMeter meter;
    MeterReadout readout;
    ReplyContext context{clock, parsed, meter, readout};
    char reply[512] = {};
};

}  // namespace kvelt::test
