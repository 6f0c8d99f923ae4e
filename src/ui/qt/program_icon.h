#pragma once

#include <QIcon>

namespace kvelt {

// The program's icon, drawn at start: an electricity meter's face with its counter window and
// a lightning bolt. Holds a small (16 px) and a large (32 px) image, and a 48 px one.
QIcon programIcon();

}  // namespace kvelt
