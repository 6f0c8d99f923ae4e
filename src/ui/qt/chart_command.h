#pragma once

#include <optional>

namespace kvelt {

// kvelt --chart FILE --png OUT.png [--size WxH] [--no-ratios]: renders the load profile
// chart of an exchange file off screen into a PNG picture and exits, for reports and
// tests. The file is read as "Просмотр" reads it; the values carry KTI × KTU of the file as
// the window shows them at start (box 1045 checked) unless --no-ratios is given.
// Returns nothing when --chart is not among the arguments; otherwise the exit status: 0
// written, 1 the file refused or the picture not written, 64 a usage error.
std::optional<int> runChartCommand(int argc, char** argv);

}  // namespace kvelt
