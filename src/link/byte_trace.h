#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "link/serial_port.h"

namespace kvelt {

// One line of a byte trace: "seconds direction hex-bytes  |printable|", "->" for bytes sent
// towards the meters, "<-" for bytes from them. The virtual meter line's log uses it too.
std::string formatTraceLine(int64_t timeNs, bool toMeters, std::string_view bytes);
// A remark in a byte trace: "seconds ## text".
std::string formatTraceNote(int64_t timeNs, std::string_view text);

// A port that writes every byte sent and received, with the monotonic time of its transfer,
// to a trace file, then passes it on. What the port does is unchanged.
class TracingSerialPort final : public SerialPort {
public:
    TracingSerialPort(SerialPort& inner, std::FILE* trace) : inner_(inner), trace_(trace) {}

    bool open(const std::string& device) override { return inner_.open(device); }
    bool setLine(uint32_t lineSpeed) override { return inner_.setLine(lineSpeed); }
    bool setTimeouts(uint32_t interCharTimeoutMs) override { return inner_.setTimeouts(interCharTimeoutMs); }
    bool raiseRts() override { return inner_.raiseRts(); }
    long write(const uint8_t* bytes, std::size_t count) override;
    long read(uint8_t* bytes, std::size_t count) override;
    long readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) override;
    void close() override { inner_.close(); }
    PortFailure openFailure() const override { return inner_.openFailure(); }
    LineLoss lineLoss() const override { return inner_.lineLoss(); }
    void setDeliveryAllowance(uint32_t allowanceMs) override { inner_.setDeliveryAllowance(allowanceMs); }
    LowLatencyAnswer requestLowLatency() override { return inner_.requestLowLatency(); }
    void traceNote(std::string_view text) override;

private:
    void record(int64_t timeNs, bool toMeters, const uint8_t* bytes, long count);
    void writeLine(const std::string& line);

    SerialPort& inner_;
    std::FILE* trace_;
};

// The file KVELT_TRACE names, or empty.
std::string traceFileFromEnvironment();

// The program's port, traced into the file that KVELT_TRACE (or --trace) names. Owns what
// it opens; a trace file that cannot be created is reported through problem.
class LinePortWithTrace {
public:
    // An empty tracePath: no trace.
    bool start(const std::string& tracePath, std::string& problem);
    ~LinePortWithTrace();

    SerialPort& port() { return traced_ ? static_cast<SerialPort&>(*traced_) : *line_; }

private:
    std::unique_ptr<SerialPort> line_ = makeLineSerialPort();
    std::unique_ptr<TracingSerialPort> traced_;
    std::FILE* file_ = nullptr;
};

}  // namespace kvelt
