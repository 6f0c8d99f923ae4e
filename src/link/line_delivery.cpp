#include "link/line_delivery.h"

#include <algorithm>
#include <filesystem>

#include "link/port_resolution.h"
#include "link/serial_devices.h"

namespace kvelt {

namespace {

constexpr uint32_t BitsPerCharacter = 10;
// A serial server passes a long reply on in pieces of its buffer (64 bytes by default in
// common servers), one piece each time the line has filled it.
constexpr uint32_t ServerPieceBytes = 64;
// An FTDI chip hands over what it holds when its latency timer runs out or a USB packet
// (62 bytes of data) is full; 16 ms is the driver's own timer.
constexpr uint32_t FtdiPacketBytes = 62;
constexpr uint32_t FtdiDefaultLatencyMs = 16;
// Other USB adapters buffer in ways they do not tell; this outlasts the common ones.
constexpr uint32_t UsbAdapterAllowanceMs = 40;
// An on-board UART's receive FIFO, or a pseudo-terminal's writer being scheduled.
constexpr uint32_t OnBoardAllowanceMs = 10;

uint32_t lineTimeMs(uint32_t bytes, uint32_t lineSpeed) {
    if (lineSpeed == 0) return 0;
    return static_cast<uint32_t>((uint64_t{bytes} * BitsPerCharacter * 1000 + lineSpeed - 1) / lineSpeed);
}

std::string_view pathName(LinePath path) {
    switch (path) {
        case LinePath::SerialServer: return "serial server";
        case LinePath::FtdiAdapter: return "FTDI adapter";
        case LinePath::UsbAdapter: return "USB adapter";
        case LinePath::OnBoard: return "on-board UART or pseudo-terminal";
    }
    return "";
}

}  // namespace

LineDelivery lineDeliveryOf(const DeviceTree& tree, const std::string& device) {
    LineDelivery delivery;
    if (serialServerAddress(device)) {
        delivery.path = LinePath::SerialServer;
        return delivery;
    }
    std::string node = tree.linkTarget(device).value_or(device);
    std::string name = std::filesystem::path(node).filename().string();
    delivery.driver = ttyDriver(tree, node);
    if (delivery.driver == FtdiDriver) {
        delivery.path = LinePath::FtdiAdapter;
        delivery.latencyTimerMs = adapterLatencyMs(tree, node);
    } else if (name.starts_with("ttyUSB") || name.starts_with("ttyACM")) {
        delivery.path = LinePath::UsbAdapter;
    }
    return delivery;
}

uint32_t networkAllowanceAt(uint32_t configuredMs, uint32_t lineSpeed) {
    if (lineSpeed == 0) return configuredMs;
    uint32_t pieceMs = lineTimeMs(ServerPieceBytes, lineSpeed);
    return std::max(configuredMs, pieceMs + (pieceMs + 3) / 4);
}

uint32_t deliveryAllowanceMs(const LineDelivery& delivery, std::optional<uint32_t> configuredMs,
                             uint32_t lineSpeed) {
    if (delivery.path == LinePath::SerialServer)
        return networkAllowanceAt(configuredMs.value_or(DefaultNetworkAllowanceMs), lineSpeed);
    if (configuredMs) return *configuredMs;
    switch (delivery.path) {
        case LinePath::FtdiAdapter:
            return delivery.latencyTimerMs.value_or(FtdiDefaultLatencyMs) + lineTimeMs(FtdiPacketBytes, lineSpeed);
        case LinePath::UsbAdapter: return UsbAdapterAllowanceMs;
        default: return OnBoardAllowanceMs;
    }
}

uint32_t setUpDelivery(SerialPort& port, const DeviceTree& tree, const std::string& device,
                       std::optional<uint32_t> configuredMs, uint32_t lineSpeed,
                       uint32_t interCharTimeoutMs) {
    LineDelivery delivery = lineDeliveryOf(tree, device);
    std::string note = device + ": " + std::string(pathName(delivery.path));
    if (!delivery.driver.empty()) note += " (" + delivery.driver + ")";
    if (delivery.path == LinePath::FtdiAdapter) {
        LowLatencyAnswer answer = port.requestLowLatency();
        if (answer.granted) {
            // The driver shortens the timer at once; read what it now is.
            delivery.latencyTimerMs = adapterLatencyMs(tree, tree.linkTarget(device).value_or(device));
            note += ", low latency set";
        } else {
            note += ", low latency refused: " + answer.refusal;
        }
        note += delivery.latencyTimerMs ? ", latency timer " + std::to_string(*delivery.latencyTimerMs) + " ms"
                                        : ", latency timer unknown";
    }
    uint32_t allowanceMs = deliveryAllowanceMs(delivery, configuredMs, lineSpeed);
    port.setDeliveryAllowance(allowanceMs);
    note += "; after a byte a read waits " + std::to_string(interCharTimeoutMs) + " + " +
            std::to_string(allowanceMs) + " ms for the next while the reply is not whole";
    if (configuredMs) note += " (allowance-ms as configured)";
    port.traceNote(note);
    return allowanceMs;
}

}  // namespace kvelt
