#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "files/ports_file.h"
#include "link/port_table.h"

namespace kvelt {

// What the ports dialog shows and stores, apart from its widgets. Texts are UTF-8.

// The entry that leaves a port to the default order (no line in kvelt-ports.conf).
inline constexpr std::string_view DefaultPortEntry = "(по умолчанию)";

// One serial device found, as a row of the dialog's list.
struct PortDeviceRow {
    std::string node;     // "/dev/ttyUSB0"
    std::string driver;   // "ftdi_sio", or "-"
    std::string access;   // "да" when this user may open it, else "нет"
    std::string holder;   // "1234 minicom", or "-"
    std::string byId;     // the name in /dev/serial/by-id, or "-"
    std::string entry;    // what assigning it stores: its by-id path, which outlives a replug
    std::string label;    // "FT232R USB UART (A10K3ZQ1)", or the node
};
std::vector<PortDeviceRow> portDeviceRows(const PortTable& table);

// "сейчас: FT232R USB UART (A10K3ZQ1), по порядку адаптеров": what a port name means now
// and why.
std::string currentMeaningText(const PortAssignment& port);

// The device an entry of the dialog stands for: trimmed, and empty for the default.
std::string portEntryDevice(std::string_view shown);

// Whether a device can be stored for a port: empty, an absolute path or tcp:HOST:PORT.
// False with the operator's reason otherwise.
bool checkPortEntry(const std::string& device, std::string& reason);

// The lines of kvelt-ports.conf the program ignores, each with its number and why, and the
// file as a whole when it is ignored: what the dialog shows above its entries. Empty when
// everything in the file counts.
std::vector<std::string> portsFileNotices(const PortsFile& file);

}  // namespace kvelt
