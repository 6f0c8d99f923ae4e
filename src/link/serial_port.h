#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/device_text.h"
#include "link/address_lookup.h"
#include "link/line_loss.h"
#include "link/port_failure.h"

namespace kvelt {

// What a read waits for: asked each time bytes arrive, with all the read has brought so
// far; true once they end what the caller expects, and the read ends at once.
class ReadGoal {
public:
    virtual bool reached(const uint8_t* bytes, std::size_t count) const = 0;

protected:
    ~ReadGoal() = default;
};

// Whether the adapter agreed to hand over received bytes at once, and if not, why.
struct LowLatencyAnswer {
    bool granted = false;
    std::string refusal;  // the system's reason when not granted
};

// The serial port seam: what the link needs of a port, nothing more.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for reading and writing, exclusively: fails while another opener holds it.
    virtual bool open(const std::string& devicePath) = 0;
    // 8 data bits, no parity, one stop bit at lineSpeed; every other setting left as it was.
    virtual bool setLine(uint32_t lineSpeed) = 0;
    // A read of n bytes ends at the latest after 2 * n + 100 ms, and once a byte has come,
    // at the first gap longer than interCharTimeoutMs plus the delivery allowance. A write
    // of n bytes ends at the latest after 2 * n + 100 ms.
    virtual bool setTimeouts(uint32_t interCharTimeoutMs) = 0;
    virtual bool raiseRts() = 0;
    // Bytes written (fewer than count when the total time-out ended the write), or -1 when
    // the write failed, also after some of the bytes went out.
    virtual long write(const uint8_t* bytes, std::size_t count) = 0;
    // Bytes read (0 when the time-out passed without a byte), or -1 when the read failed.
    virtual long read(uint8_t* bytes, std::size_t count) = 0;
    // The same read, which also ends as soon as the goal is reached. A port that cannot
    // watch its bytes as they come reads as read() does.
    virtual long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& /*goal*/) {
        return read(bytes, count);
    }
    virtual void close() = 0;

    // Why the last open failed; cause None after a successful open.
    virtual PortFailure openFailure() const { return {}; }
    // What took the line away since the last open (a serial server that closed the
    // connection); cause None while it stands. A port whose line cannot go away keeps None.
    virtual LineLoss lineLoss() const { return {}; }
    // How long the port's path may hold received bytes back (an adapter's latency, a
    // server's pieces): a read waits this much longer than the inter-character time-out
    // for the next byte. See deliveryAllowanceMs (line_delivery.h).
    virtual void setDeliveryAllowance(uint32_t /*allowanceMs*/) {}
    // Asks the adapter to hand over received bytes at once rather than on its latency
    // timer; the old setting comes back on close.
    virtual LowLatencyAnswer requestLowLatency() { return {false, "not a serial adapter"}; }
    // A remark on the line for whoever reads the byte trace; dropped without a trace.
    virtual void traceNote(std::string_view /*text*/) {}
};

// The POSIX termios implementation.
std::unique_ptr<SerialPort> makePosixSerialPort();

// A raw TCP connection to a serial server, opened as "tcp:HOST:PORT"; the host name's lookup
// and the connection together take at most connectTimeoutMs. lookup: the system's unless given.
std::unique_ptr<SerialPort> makeTcpSerialPort(uint32_t connectTimeoutMs = 3000, AddressLookup lookup = {});

// The port the programs use: "tcp:HOST:PORT" goes to the network, anything else to a
// serial device; the caller never asks which.
std::unique_ptr<SerialPort> makeLineSerialPort();

}  // namespace kvelt
