#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "link/port_resolution.h"
#include "link/serial_devices.h"

namespace kvelt {

// What COM1..COM4 mean on this system and which serial devices there are: the table that
// kvelt-cli ports prints and the window's port dialog shows.
struct PortAssignment {
    std::string name;         // "COM1"
    PortChoice choice;
    std::string node;         // the device node the choice leads to, when it is a device
    std::string label;        // a short description for the operator, or empty
};

struct PortTable {
    std::array<PortAssignment, PortNameCount> ports;
    std::vector<SerialDevice> devices;
};

PortTable readPortTable(const PortResolver& resolver);

// "FT232R USB UART (A10K3ZQ1)" for "usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0".
std::string adapterLabel(const std::string& byIdName);

// "COM1 — FT232R USB UART (A10K3ZQ1)", or "COM1 — /dev/ttyS0": what a port name means,
// in UTF-8.
std::string portMeaning(const PortAssignment& port);

// "1234 minicom": the process that holds a device, or "-".
std::string deviceHolderText(const std::optional<DeviceHolder>& holder);

}  // namespace kvelt
