#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelt {

inline constexpr int PortNameCount = 4;  // COM1..COM4

// Which device each port name of the window is assigned, and the allowance of its path: the
// table kvelt-ports.conf holds (read and written in files/ports_file.*), as the link's
// PortResolver takes it from its caller.
struct PortsConfig {
    std::array<std::string, PortNameCount> devices;  // empty: not assigned
    std::array<std::optional<uint32_t>, PortNameCount> allowanceMs;
};

// 1..4 for "COM1".."COM4", else 0.
inline int portNumber(std::string_view portName) {
    if (portName.size() == 4 && portName.starts_with("COM") && portName[3] >= '1' &&
        portName[3] <= '0' + PortNameCount)
        return portName[3] - '0';
    return 0;
}

}  // namespace kvelt
