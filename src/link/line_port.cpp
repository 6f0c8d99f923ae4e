// The programs' port: one table of operations over a serial device or a serial server,
// chosen by the device's name when it is opened.

#include "link/serial_port.h"

namespace kvelt {

namespace {

// Both transports live as long as this object, and each operation goes to the one chosen by the
// last open.
class LineSerialPort final : public SerialPort {
public:
    // The serial port stands in until the first open, so that earlier calls, the close inside open
    // among them, have a target.
    LineSerialPort() : serial_(makePosixSerialPort()), network_(makeTcpSerialPort()), active_(serial_.get()) {}

    bool open(const std::string& device) override {
        // Closed before the switch: afterwards close would reach only the new transport and leave
        // the old one's line open.
        active_->close();
        active_ = serialServerAddress(device) ? network_.get() : serial_.get();
        // The choice stands even when this fails, so openFailure asks the transport that was
        // tried.
        return active_->open(device);
    }
    bool setLine(uint32_t lineSpeed) override { return active_->setLine(lineSpeed); }
    bool setTimeouts(uint32_t interCharTimeoutMs) override { return active_->setTimeouts(interCharTimeoutMs); }
    bool raiseRts() override { return active_->raiseRts(); }
    long write(const uint8_t* bytes, std::size_t count) override { return active_->write(bytes, count); }
    long read(uint8_t* bytes, std::size_t count) override { return active_->read(bytes, count); }
    long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) override {
        return active_->readUntil(bytes, count, goal);
    }
    void close() override { active_->close(); }
    PortFailure openFailure() const override { return active_->openFailure(); }
    LineLoss lineLoss() const override { return active_->lineLoss(); }
    void setDeliveryAllowance(uint32_t allowanceMs) override { active_->setDeliveryAllowance(allowanceMs); }
    LowLatencyAnswer requestLowLatency() override { return active_->requestLowLatency(); }

private:
    std::unique_ptr<SerialPort> serial_;
    std::unique_ptr<SerialPort> network_;
    // Not owning; must stay declared after serial_, since members are initialised in declaration
    // order and it starts from that pointer.
    SerialPort* active_;
};

}  // namespace

std::unique_ptr<SerialPort> makeLineSerialPort() {
    return std::make_unique<LineSerialPort>();
}

}  // namespace kvelt
