#pragma once

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "common/clock.h"
#include "link/reply_parsers.h"

namespace kvelt::testing {

// What the parsers work on, fresh for each test, in a fixed time zone.
struct ParserBench {
    explicit ParserBench(const char* timeZone = "UTC") {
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

// Calendar seconds of a UTC date and time, independent of the code under test.
inline int32_t utcSeconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int32_t>(timegm(&tm));
}

}  // namespace kvelt::testing
