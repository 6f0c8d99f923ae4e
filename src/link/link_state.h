#pragma once

#include <cstddef>
#include <cstdint>

#include "link/line_loss.h"

namespace kvelt {

class PortResolver;
class SerialPort;

// Control characters on the line.
inline constexpr uint8_t Soh = 0x01;
inline constexpr uint8_t Stx = 0x02;
inline constexpr uint8_t Etx = 0x03;
inline constexpr uint8_t Ack = 0x06;
inline constexpr uint8_t Lf = 0x0A;
inline constexpr uint8_t Cr = 0x0D;
inline constexpr uint8_t Nak = 0x15;

// The link and its two frame buffers, single instances for the whole run.
struct LinkState {
    static constexpr std::size_t RequestSize = 100;
    static constexpr std::size_t ReplySize = 14500;

    SerialPort* port = nullptr;   // the port the link uses; not owned
    // Which device a port name means; not owned. None: the system's tree and environment
    // and kvelt-ports.conf in the current folder.
    const PortResolver* resolver = nullptr;
    bool open = false;
    // What took the line away since it was opened, as the port told it after an exchange.
    LineLoss lineLoss;

    uint8_t requestFrame[RequestSize] = {};
    int32_t requestLength = 0;

    uint8_t replyBuffer[ReplySize] = {};
    uint32_t receivedCount = 0;
    uint32_t blockStart = 0;

    // Read sizes set by the command that runs the poll.
    int32_t replyReadSize = 200;
    int32_t profileReadSize = 2300;
};

enum class ReplyStatus : uint8_t {
    Ok = 0,
    NoReply = 1,
    RequestRejected = 2,
    ChecksumMismatch = 3,
};

}  // namespace kvelt
