#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelt {

// The one place that tells the transports apart by a device's name: the "HOST:PORT" of
// "tcp:HOST:PORT" (a serial server), none for any other name (a serial device).
std::optional<std::string_view> serialServerAddress(std::string_view device);

// The one check of a device text, wherever it comes from (kvelt-cli --port, kvelt-ports.conf,
// the ports dialog): an absolute device path, or tcp:HOST:PORT for a serial server.

struct ServerAddress {
    std::string host;  // without the brackets of "[::1]"
    uint16_t port = 0;
};

enum class DeviceTextFault : uint8_t {
    None,
    Empty,
    ControlCharacter,
    NotAbsolute,      // neither a path from / nor tcp:
    ServerShape,      // tcp: without HOST:PORT, or with a space in the host
    ServerPortRange,  // PORT is not a decimal number 1..65535
};

// HOST and PORT of a serial server's "tcp:HOST:PORT"; none for any other text, and none with
// the fault when it is tcp: but not a usable address.
std::optional<ServerAddress> serverAddressOf(std::string_view device, DeviceTextFault& fault);

DeviceTextFault checkDeviceText(std::string_view device);

// "the TCP port must be a number from 1 to 65535", for kvelt-cli and the ports file's warnings.
std::string_view deviceTextFaultText(DeviceTextFault fault);

}  // namespace kvelt
