#pragma once

#include <QIcon>
#include <QImage>

namespace kvelt {

// The program's icon, drawn at start: an electricity meter's face with its counter window and
// a lightning bolt. Holds a small (16 px) and a large (32 px) image, and a 48 px one.
QIcon programIcon();

// The icon's drawing on a square of side `size` pixels. Needs no display: the installed
// icons are rendered from it at build time.
QImage programIconImage(int size);

}  // namespace kvelt
