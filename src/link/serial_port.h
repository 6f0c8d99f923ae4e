#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/port_failure.h"

namespace kvelt {

// The serial port seam: what the link needs of a port, nothing more.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for reading and writing, exclusively: fails while another opener holds it.
    virtual bool open(const std::string& devicePath) = 0;
    // 8 data bits, no parity, one stop bit at lineSpeed; every other setting left as it was.
    virtual bool setLine(uint32_t lineSpeed) = 0;
    // A read of n bytes ends at the latest after 2 * n + 100 ms, and once a byte has come,
    // at the first gap longer than interCharTimeoutMs. A write of n bytes ends at the latest
    // after 2 * n + 100 ms.
    virtual bool setTimeouts(uint32_t interCharTimeoutMs) = 0;
    virtual bool raiseRts() = 0;
    // Bytes written (fewer than count when the total time-out ended the write), or -1 when
    // the write failed, also after some of the bytes went out.
    virtual long write(const uint8_t* bytes, std::size_t count) = 0;
    // Bytes read (0 when the time-out passed without a byte), or -1 when the read failed.
    virtual long read(uint8_t* bytes, std::size_t count) = 0;
    virtual void close() = 0;

    // Why the last open failed; cause None after a successful open.
    virtual PortFailure openFailure() const { return {}; }
    // A network port lengthens the inter-character time-out by this much, because a reply
    // comes in segments; a serial device has no use for it.
    virtual void setNetworkAllowance(uint32_t /*allowanceMs*/) {}
};

// The POSIX termios implementation.
std::unique_ptr<SerialPort> makePosixSerialPort();

// The allowance a network port adds to the inter-character time-out: the configured one,
// but never less than the line time of one 64-byte piece of a serial server and a quarter
// (84 ms at 9600 Bd), since a server passes a long reply on piece by piece.
uint32_t networkAllowanceAt(uint32_t configuredMs, uint32_t lineSpeed);

// A raw TCP connection to a serial server, opened as "tcp:HOST:PORT".
std::unique_ptr<SerialPort> makeTcpSerialPort(uint32_t connectTimeoutMs = 3000);

// The port the programs use: "tcp:HOST:PORT" goes to the network, anything else to a
// serial device; the caller never asks which.
std::unique_ptr<SerialPort> makeLineSerialPort();

inline constexpr std::string_view TcpDevicePrefix = "tcp:";

}  // namespace kvelt
