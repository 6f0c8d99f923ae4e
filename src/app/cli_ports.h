#pragma once

#include <ostream>

#include "files/ports_file.h"
#include "link/port_table.h"

namespace kvelt {

// kvelt-cli ports: what COM1..COM4 mean and the serial devices found, as a table or JSON.
// The lines of kvelt-ports.conf that were ignored, with their numbers and why, come after
// the ports (JSON: "portsFile").
void printPortTable(std::ostream& out, const PortTable& table, const PortsFile& file, bool json);

// "kvelt-cli: kvelt-ports.conf: line 5: COM5=/dev/ttyS9: ...; ignored", one line each: what a
// command that resolves a port through the file tells on standard error.
void printPortsFileNotices(std::ostream& err, const PortsFile& file);

}  // namespace kvelt
