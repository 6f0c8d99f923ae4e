#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/device_tree.h"
#include "link/serial_port.h"

namespace kvelt {

// How long the path between the line and this program may hold received bytes back, and so
// how much longer than the inter-character time-out a read waits for the next byte while
// the reply is not yet a complete frame. A complete frame ends the read at once, so the
// allowance costs time only on replies that break off.

inline constexpr uint32_t DefaultNetworkAllowanceMs = 50;

enum class LinePath : uint8_t {
    SerialServer,  // "tcp:HOST:PORT"
    FtdiAdapter,   // a USB adapter on the ftdi_sio driver, with its latency timer
    UsbAdapter,    // any other USB serial adapter (ttyUSB, ttyACM)
    OnBoard,       // an on-board UART, a pseudo-terminal, anything else
};

struct LineDelivery {
    LinePath path = LinePath::OnBoard;
    std::string driver;                      // the tty's driver, when known
    std::optional<uint32_t> latencyTimerMs;  // an FTDI adapter's latency timer, when readable
};

// What the device is, from its name and the device tree (a by-id link is followed).
LineDelivery lineDeliveryOf(const DeviceTree& tree, const std::string& device);

// The allowance of a path at a line speed. COMn.allowance-ms of kvelt-ports.conf
// (configuredMs) replaces a device's own; for a serial server it replaces the default
// that networkAllowanceAt starts from.
uint32_t deliveryAllowanceMs(const LineDelivery& delivery, std::optional<uint32_t> configuredMs,
                             uint32_t lineSpeed);

// A serial server's allowance: the configured one, but never less than the line time of
// one 64-byte piece of the server and a quarter (84 ms at 9600 Bd), since a server passes
// a long reply on piece by piece.
uint32_t networkAllowanceAt(uint32_t configuredMs, uint32_t lineSpeed);

// After the port is open at its speed: asks an FTDI adapter for low latency, gives the
// port its allowance, and notes in the byte trace what the line is and how long a read
// waits. The allowance given.
uint32_t setUpDelivery(SerialPort& port, const DeviceTree& tree, const std::string& device,
                       std::optional<uint32_t> configuredMs, uint32_t lineSpeed,
                       uint32_t interCharTimeoutMs);

}  // namespace kvelt
