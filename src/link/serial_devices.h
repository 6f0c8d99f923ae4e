#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/device_tree.h"

namespace kvelt {

// A process that holds a device: its lock, or the device open.
struct DeviceHolder {
    int pid = 0;
    std::string name;  // its command name, as /proc/PID/comm gives it
};

// One serial device found on the system.
struct SerialDevice {
    std::string byId;     // the name in /dev/serial/by-id, or empty
    std::string node;     // "/dev/ttyUSB0"
    std::string driver;   // "ftdi_sio", "cdc_acm", "serial8250", or empty
    std::optional<uint32_t> latencyMs;  // an FTDI adapter's latency timer
    bool mayOpen = false; // this user may open it for reading and writing
    std::optional<DeviceHolder> holder;
};

// The adapters of /dev/serial/by-id, then the ttyUSB and ttyACM nodes without a by-id name,
// then the built-in ttyS ports that have hardware behind them.
std::vector<SerialDevice> listSerialDevices(const DeviceTree& tree);
// Only the nodes of those devices, in the same order: nothing of /proc is read.
std::vector<std::string> listSerialDeviceNodes(const DeviceTree& tree);

// Who holds a device: the process holding a lock on it (/proc/locks), else the one named by
// its lock file (/run/lock/LCK..NAME), else a process with it open (/proc/*/fd): while a
// lock on it is listed, only one whose open file holds that lock. This process is never
// named.
std::optional<DeviceHolder> findDeviceHolder(const DeviceTree& tree, const std::string& device);

inline constexpr std::string_view FtdiDriver = "ftdi_sio";

// The driver of a tty node, from /sys/class/tty/NAME/device/driver.
std::string ttyDriver(const DeviceTree& tree, const std::string& node);

// An FTDI adapter's latency timer in ms, from /sys/class/tty/NAME/device/latency_timer:
// how long the chip holds received bytes that do not fill a USB packet.
std::optional<uint32_t> adapterLatencyMs(const DeviceTree& tree, const std::string& node);

}  // namespace kvelt
