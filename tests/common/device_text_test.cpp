/*
 * Puts a table of device texts through checkDeviceText, which names a text's fault, and through
 * serverAddressOf, which takes a server's text apart into host and port.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/device_text.h"

namespace kvelt {
namespace {

TEST(DeviceText, EveryDeviceTextIsAPathOrAServerWithAPortInRange) {
    struct Case {
        std::string device;
        DeviceTextFault fault;
        std::string host;  // of a server
        uint16_t port;
    };
    // The port rows stand on both sides of the range: 1 and 65535 pass, 0 and 65536 do not.
    // 18446744073709551617 is 2 to the 64th plus 1, which would wrap to the valid port 1 in an
    // unchecked 64-bit sum.
    const Case cases[] = {
        {"/dev/ttyUSB0", DeviceTextFault::None, "", 0},
        {"tcp:192.168.1.50:4001", DeviceTextFault::None, "192.168.1.50", 4001},
        {"tcp:[::1]:1", DeviceTextFault::None, "::1", 1},
        {"tcp:meters.local:65535", DeviceTextFault::None, "meters.local", 65535},
        {"", DeviceTextFault::Empty, "", 0},
        {"ttyUSB0", DeviceTextFault::NotAbsolute, "", 0},
        {"/dev/tty\nCOM1=/dev/x", DeviceTextFault::ControlCharacter, "", 0},
        {"tcp:host", DeviceTextFault::ServerShape, "", 0},
        {"tcp::4001", DeviceTextFault::ServerShape, "", 0},
        {"tcp:my host:4001", DeviceTextFault::ServerShape, "", 0},
        {"tcp:host:0", DeviceTextFault::ServerPortRange, "", 0},
        {"tcp:host:65536", DeviceTextFault::ServerPortRange, "", 0},
        {"tcp:host:112637", DeviceTextFault::ServerPortRange, "", 0},  // would wrap to 47101
        {"tcp:host:18446744073709551617", DeviceTextFault::ServerPortRange, "", 0},
        {"tcp:host:-1", DeviceTextFault::ServerPortRange, "", 0},
        {"tcp:host:", DeviceTextFault::ServerPortRange, "", 0},
        {"tcp:host:40x1", DeviceTextFault::ServerPortRange, "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkDeviceText(c.device), c.fault) << c.device;
        DeviceTextFault fault = DeviceTextFault::None;
        std::optional<ServerAddress> server = serverAddressOf(c.device, fault);
        // An empty host in a row means that no server is expected, which holds for a good path as
        // well as for a refused text.
        EXPECT_EQ(server.has_value(), !c.host.empty()) << c.device;
        if (server) {
            // The brackets around an IPv6 address are not part of the host: "[::1]" gives "::1".
            EXPECT_EQ(server->host, c.host) << c.device;
            EXPECT_EQ(server->port, c.port) << c.device;
        }
    }
}

}  // namespace
}  // namespace kvelt
