#pragma once

#include <cstdint>

namespace kvelt {

// A broken-down local time: the nine signed 32-bit fields of the C library's tm, in its order.
struct BrokenTime {
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t dayOfMonth = 0;
    int32_t month = 0;        // 0..11
    int32_t yearSince1900 = 0;
    int32_t dayOfWeek = 0;
    int32_t dayOfYear = 0;
    int32_t isDst = 0;
};

// The year mark that parsers leave in a BrokenTime when a date was blank or absent.
inline constexpr int32_t NoYearMark = 32767;

}  // namespace kvelt
