#pragma once

#include <ostream>

#include "link/port_table.h"

namespace kvelt {

// kvelt-cli ports: what COM1..COM4 mean and the serial devices found, as a table or JSON.
void printPortTable(std::ostream& out, const PortTable& table, bool json);

}  // namespace kvelt
