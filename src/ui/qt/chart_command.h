#pragma once

#include <optional>

namespace kvelt {

// kvelt --chart FILE --png OUT.png [--size WxH] [--no-ratios]: renders the load profile
// chart of an exchange file off screen into a PNG picture and exits, for reports and
// tests. The file is read as "Просмотр" reads it; the values carry KTI × KTU of the file as
// the window shows them at start (box 1045 checked) unless --no-ratios is given.
// kvelt --chart --serial N [--from DATE] [--to DATE] --png OUT.png draws instead a meter's
// history from the archive of the folder the program starts in (DATE as YYYY-MM-DD).
// Returns nothing when --chart is not among the arguments; otherwise the exit status: 0
// written, 1 the file refused, nothing archived or the picture not written, 64 a usage error.
std::optional<int> runChartCommand(int argc, char** argv);

}  // namespace kvelt
