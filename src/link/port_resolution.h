#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/port_assignments.h"
#include "link/device_tree.h"

namespace kvelt {

// Gives the port assignments as they stand now; read again on every resolve.
using PortsTableSource = std::function<PortsConfig()>;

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

// The production inputs of the resolution: the system's tree and environment, and the port
// assignments its caller reads (none without a source). A device given for one run
// (kvelt-cli --port) stands for every port name and is never stored.
class PortResolver {
public:
    PortResolver();
    PortResolver(const DeviceTree& tree, EnvironmentLookup environment, PortsTableSource portsTable);

    PortChoice resolve(std::string_view portName) const;
    const DeviceTree& tree() const { return *tree_; }

    void setPortsTable(PortsTableSource portsTable) { portsTable_ = std::move(portsTable); }
    // A device for this run, with its own allowance (none: the line's own, as for a device
    // not assigned in the file).
    void giveDeviceForThisRun(std::string device, std::optional<uint32_t> allowanceMs = std::nullopt) {
        runDevice_ = PortChoice{std::move(device), PortSource::Given, allowanceMs};
    }

private:
    RootedDeviceTree systemTree_;
    const DeviceTree* tree_;
    EnvironmentLookup environment_;
    PortsTableSource portsTable_;
    std::optional<PortChoice> runDevice_;
};

}  // namespace kvelt
