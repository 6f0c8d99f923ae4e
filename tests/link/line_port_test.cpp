/*
 * Checks that a lower-case "tcp:" at the very start marks a serial server and that the rest is
 * returned as written.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "link/serial_port.h"

namespace kvelt {
namespace {

TEST(SerialServerAddress, OnlyTheTcpPrefixNamesASerialServer) {
    struct Case {
        std::string_view device;
        std::optional<std::string_view> address;
    };
    // An empty address still means a serial server; nullopt means a local device.
    const Case cases[] = {
        {"tcp:192.168.1.50:4001", "192.168.1.50:4001"},
        {"tcp:[::1]:4001", "[::1]:4001"},
        {"tcp:", ""},
        {"/dev/ttyUSB0", std::nullopt},
        {"/dev/tcp:1", std::nullopt},
        {"TCP:host:4001", std::nullopt},
        {"COM1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(serialServerAddress(c.device), c.address) << c.device;
}

}  // namespace
}  // namespace kvelt
