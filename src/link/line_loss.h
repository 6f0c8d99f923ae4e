#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvelt {

// What took the line away while it was open, as its transport saw it: one cause of a small
// closed set, with the system's own error when there was one.
enum class LineLossCause : uint8_t {
    None,
    ServerClosed,  // the serial server closed the connection: end of stream, or a reset
};

struct LineLoss {
    LineLossCause cause = LineLossCause::None;
    std::string systemError;  // strerror's text of a reset; empty for an orderly close

    bool lost() const { return cause != LineLossCause::None; }
};

// The cause as one line of the protocol list and log, code page 1251; empty for None.
std::string_view lineLossText(LineLossCause cause);

}  // namespace kvelt
