#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// The line the operator chose in combo boxes 1000 and 1001.
struct ChosenLine {
    std::string portName;  // the item's text, "COM1".."COM4"
    uint32_t speed = 0;    // bits per second
};

// Takes the port and the speed for a read or a scan and stores their choice in the settings.
// Nothing when either is not chosen, after "Укажите номер порта" or "Укажите скорость обмена"
// (a port chosen before a missing speed is stored all the same).
std::optional<ChosenLine> takeChosenLine(Workspace& workspace, Controls& controls);

}  // namespace kvelt
