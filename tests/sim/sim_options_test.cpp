/*
 * Checks how command-line values become SimOptions: numbers outside their range are refused with
 * an exact message, and numbers at a limit are accepted. Each case passes through parse, which
 * puts the program name in front as main would receive it.
 */
#include "sim/sim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelt {
namespace {

bool parse(std::vector<const char*> arguments, SimOptions& options, std::string& why) {
    // The parser gets a full argument vector, so the program name must hold the first place.
    arguments.insert(arguments.begin(), "kvelt-meter-sim");
    return parseSimOptions(static_cast<int>(arguments.size()), arguments.data(), options, why);
}

TEST(SimOptions, EveryNumberHasItsRangeAndAnErrorNamingValueAndRange) {
    struct Case {
        const char* option;
        const char* value;
        const char* error;
    };
    // The first value is 2 to the power 32, which becomes 0 when cut to 32 bits; the message must
    // still show it as typed.
    const Case cases[] = {
        {"--baud", "4294967296", "--baud 4294967296: a whole number from 300 to 4000000 expected"},  // wrapped to 0
        {"--baud", "99999999999", "--baud 99999999999: a whole number from 300 to 4000000 expected"},
        {"--baud", "0", "--baud 0: a whole number from 300 to 4000000 expected"},
        {"--baud", "9600x", "--baud 9600x: a whole number from 300 to 4000000 expected"},
        {"--seconds", "-1", "--seconds -1: a whole number from 1 to 31536000 expected"},
        {"--tcp", "65536", "--tcp 65536: a whole number from 0 to 65535 expected"},
        {"--latency-ms", "60001", "--latency-ms 60001: a whole number from 0 to 60000 expected"},
        {"--jitter-ms", "-5", "--jitter-ms -5: a whole number from 0 to 60000 expected"},
        {"--adapter", "fast", "--adapter fast: LATENCY_MS:PACKET or ftdi expected"},
    };
    for (const Case& c : cases) {
        SimOptions options;
        std::string why;
        // --link and --config are given, so the tested option is the only cause for refusal.
        EXPECT_FALSE(parse({"--link", "line", "--config", "c.json", c.option, c.value}, options, why)) << c.value;
        EXPECT_EQ(why, c.error);
    }

    SimOptions options;
    std::string why;
    // Both ends count as inside the range: port 0 is the lowest, the other two numbers are the
    // highest allowed.
    ASSERT_TRUE(parse({"--tcp", "0", "--config", "c.json", "--baud", "4000000", "--latency-ms", "60000"}, options, why))
        << why;
    EXPECT_EQ(options.baud, 4000000);
    EXPECT_EQ(options.tcpPort, 0);
    EXPECT_EQ(options.latencyMs, 60000);
}

}  // namespace
}  // namespace kvelt
