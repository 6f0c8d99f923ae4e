#pragma once

#include <optional>
#include <string>
#include <vector>

#include "link/device_tree.h"
#include "link/serial_devices.h"

namespace kvelt {

// Why a port could not be opened: one cause of a small closed set, with what the operator
// needs to put it right, and the system's own error.
enum class PortFailureCause {
    None,
    Missing,        // no such device
    Permission,     // this user may not open it
    Busy,           // another program holds it
    NotSerial,      // it exists but is no serial device
    Refused,        // the serial server refused the connection
    Unreachable,    // the server's host cannot be reached or its name is unknown
    TimedOut,       // the server did not answer the connection in time
    Other,
};

struct PortFailure {
    PortFailureCause cause = PortFailureCause::None;
    std::string device;
    std::string systemError;               // strerror's text, or the resolver's
    std::vector<std::string> present;      // Missing: the serial devices that do exist
    std::string group;                     // Permission: the group that owns the device
    std::string user;                      // Permission: this user
    std::optional<DeviceHolder> holder;    // Busy: who holds it, when found
};

// The cause of a failed open or lock of a device, errno as the system gave it. Who holds the
// device (a scan of /proc) is looked for only when it is busy.
PortFailure diagnoseDeviceFailure(const DeviceTree& tree, const std::string& device, int error);

// Diagnoses the failures of one port in a row: who holds a busy device is looked for once,
// and kept while the same device keeps failing busy (a batch of reads on a port another
// program holds), until forget() after the port opens.
class PortFailureMemory {
public:
    PortFailure diagnose(const DeviceTree& tree, const std::string& device, int error);
    void forget() { busyDevice_.clear(); }

private:
    std::string busyDevice_;
    std::optional<DeviceHolder> holder_;
};

// The cause of a failed connection to a serial server.
PortFailure networkFailure(PortFailureCause cause, const std::string& device, std::string systemError);

// The cause in plain words, code page 1251: the second line of "Не открыт соmport".
std::string portFailureText(const PortFailure& failure);

}  // namespace kvelt
