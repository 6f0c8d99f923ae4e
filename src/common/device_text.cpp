/*
 * Sorts device texts into paths and serial server addresses, and names what is wrong with the
 * unusable ones. The full check tests the characters first, then lets the address parser decide
 * about anything with the server prefix; what is left must be a path. An empty parser result has
 * two meanings, so callers need the fault to tell another kind of device from a bad address.
 */
#include "common/device_text.h"

#include <charconv>

namespace kvelt {

std::optional<std::string_view> serialServerAddress(std::string_view device) {
    constexpr std::string_view SerialServerPrefix = "tcp:";
    // The match is case-sensitive. A bare "tcp:" still counts as a server, with an empty address
    // that the parser then reports as ServerShape.
    if (!device.starts_with(SerialServerPrefix)) return std::nullopt;
    return device.substr(SerialServerPrefix.size());
}

std::optional<ServerAddress> serverAddressOf(std::string_view device, DeviceTextFault& fault) {
    fault = DeviceTextFault::None;
    std::optional<std::string_view> address = serialServerAddress(device);
    if (!address) return std::nullopt;
    // The last colon separates the port, so "[::1]:4001" splits into "[::1]" and "4001".
    std::size_t colon = address->rfind(':');
    if (colon == std::string_view::npos || colon == 0 || address->find(' ') != std::string_view::npos) {
        fault = DeviceTextFault::ServerShape;
        return std::nullopt;
    }
    std::string_view host = address->substr(0, colon);
    std::string_view digits = address->substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Parsed wide, so that no number of digits wraps into the range.
    uint64_t port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The end test refuses trailing characters such as "4001x"; 70000 parses but fails the range.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > 65535) {
        fault = DeviceTextFault::ServerPortRange;
        return std::nullopt;
    }
    return ServerAddress{std::string(host), static_cast<uint16_t>(port)};
}

DeviceTextFault checkDeviceText(std::string_view device) {
    if (device.empty()) return DeviceTextFault::Empty;
    for (char c : device)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return DeviceTextFault::ControlCharacter;
    DeviceTextFault fault = DeviceTextFault::None;
    // The call sets fault before the second operand reads it. A good address returns None here,
    // and only texts without the prefix go on.
    if (serverAddressOf(device, fault) || fault != DeviceTextFault::None) return fault;
    return device.front() == '/' ? DeviceTextFault::None : DeviceTextFault::NotAbsolute;
}

std::string_view deviceTextFaultText(DeviceTextFault fault) {
    switch (fault) {
        case DeviceTextFault::None: return "";
        case DeviceTextFault::Empty: return "no device given";
        case DeviceTextFault::ControlCharacter: return "the device name holds a control character";
        case DeviceTextFault::NotAbsolute: return "a device is a full path (/dev/ttyUSB0) or tcp:HOST:PORT";
        case DeviceTextFault::ServerShape: return "a serial server is written tcp:HOST:PORT, e.g. tcp:192.168.1.50:4001";
        case DeviceTextFault::ServerPortRange: return "the TCP port must be a number from 1 to 65535";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

}  // namespace kvelt
