#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_tree.h"

namespace kvelt {

inline constexpr std::string_view PortsFileName = "kvelt-ports.conf";
inline constexpr int PortNameCount = 4;  // COM1..COM4

// kvelt-ports.conf, a small text file beside kvelt.ini:
//     # comment
//     COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0
//     COM2=tcp:192.168.1.50:4001
//     COM2.allowance-ms=80
// Unknown or malformed lines are kept aside as problems, never guessed at.
struct PortsConfig {
    std::array<std::string, PortNameCount> devices;  // empty: not assigned
    std::array<std::optional<uint32_t>, PortNameCount> allowanceMs;
    std::vector<std::string> problems;
};

PortsConfig parsePortsConfig(std::string_view text);
// A line or value of the file without the spaces, tabs and carriage return around it.
std::string_view configTrimmed(std::string_view text);
std::string formatPortsConfig(const PortsConfig& config);

// 1..4 for "COM1".."COM4", else 0.
int portNumber(std::string_view portName);

// Where a port name's device came from.
enum class PortSource { Given, Environment, File, Adapter, Default };
std::string_view portSourceName(PortSource source);

struct PortChoice {
    std::string device;  // a device path or "tcp:HOST:PORT"
    PortSource source = PortSource::Given;
    std::optional<uint32_t> allowanceMs;  // COMn.allowance-ms; none: the line's own
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup systemEnvironment();

// The USB and ACM serial adapters in the stable order of /dev/serial/by-id, as by-id paths.
std::vector<std::string> serialAdapters(const DeviceTree& tree);

// COMn: the environment variable KVELT_COMn, else COMn of the ports file, else the n-th
// adapter of serialAdapters, else /dev/ttyS(n-1). Any other name is taken as a device.
PortChoice resolvePortName(std::string_view portName, const DeviceTree& tree,
                           const PortsConfig& config, const EnvironmentLookup& environment);

// The production inputs of the resolution: the system's tree and environment, and the
// ports file beside kvelt.ini (the current folder, as for kvelt.ini). A device given for
// one run (kvelt-cli --port) stands for every port name and is never stored.
class PortResolver {
public:
    PortResolver();
    PortResolver(const DeviceTree& tree, EnvironmentLookup environment, std::string portsFile);

    PortChoice resolve(std::string_view portName) const;
    PortsConfig readPortsFile() const;
    const std::string& portsFile() const { return portsFile_; }
    const DeviceTree& tree() const { return *tree_; }

    void giveDeviceForThisRun(std::string device) { runDevice_ = std::move(device); }

private:
    RootedDeviceTree systemTree_;
    const DeviceTree* tree_;
    EnvironmentLookup environment_;
    std::string portsFile_;
    std::optional<std::string> runDevice_;
};

}  // namespace kvelt
