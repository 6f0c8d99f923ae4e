/*
 * Builds line configurations from JSON text and dates for the simulator's tests.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/clock.h"
#include "sim/meter_config.h"
#include "support/test_times.h"

namespace kvelt::test {

inline LineConfig lineConfigOf(const std::string& json) {
    LineConfig config;
    std::string error;
    // A parse error fails the test without stopping it.
    EXPECT_TRUE(parseLineConfig(json, config, error)) << error;
    return config;
}

inline BrokenTime localDate(int year, int month, int day) {
    return timeOf(year, month, day);
}

}  // namespace kvelt::test
