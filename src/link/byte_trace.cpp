/*
 * Formats transfers and remarks as text lines and writes them to a trace file while handing the
 * port calls on. TracingSerialPort calls the inner port and then records the bytes it reports as
 * transferred. LinePortWithTrace owns the real port, the file and the wrapper, and its start must
 * run before port() can return the traced one.
 */
#include "link/byte_trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "link/fd_transfer.h"

namespace kvelt {

std::string formatTraceLine(int64_t timeNs, bool toMeters, std::string_view bytes) {
    char head[48];
    // 1500000000 ns becomes 1.500000, padded to twelve characters, which keeps the columns aligned
    // below 100000 s.
    std::snprintf(head, sizeof head, "%12.6f %s", static_cast<double>(timeNs) / 1e9, toMeters ? "->" : "<-");
    std::string text = head;
    std::string printable;
    for (char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(c));
        text += hex;
        // Bytes from 80h up become a dot whether char is signed or not. The bytes 41 0D end the
        // line as "|A.|".
        printable += c >= 0x20 && c < 0x7F ? c : '.';
    }
    text += "  |" + printable + "|";
    return text;
}

std::string formatTraceNote(int64_t timeNs, std::string_view text) {
    char head[32];
    std::snprintf(head, sizeof head, "%12.6f ## ", static_cast<double>(timeNs) / 1e9);
    return head + std::string(text);
}

void TracingSerialPort::writeLine(const std::string& line) {
    if (trace_ == nullptr) return;
    std::fprintf(trace_, "%s\n", line.c_str());
    std::fflush(trace_);  // the trace must survive a crash of the program
}

void TracingSerialPort::record(int64_t timeNs, bool toMeters, const uint8_t* bytes, long count) {
    // A failed or empty transfer leaves no line, and a negative count must not reach the cast to
    // size_t.
    if (count <= 0) return;
    writeLine(formatTraceLine(
        timeNs, toMeters, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count))));
}

void TracingSerialPort::traceNote(std::string_view text) {
    writeLine(formatTraceNote(monotonicNs(), text));
}

long TracingSerialPort::write(const uint8_t* bytes, std::size_t count) {
    // Taken before the write, which may block: a sent line carries the start of its transfer, a
    // received one the end.
    int64_t started = monotonicNs();
    long written = inner_.write(bytes, count);
    record(started, true, bytes, written);
    return written;
}

long TracingSerialPort::read(uint8_t* bytes, std::size_t count) {
    long received = inner_.read(bytes, count);
    record(monotonicNs(), false, bytes, received);
    return received;
}

long TracingSerialPort::readUntil(uint8_t* bytes, std::size_t count, const ReadGoal& goal) {
    long received = inner_.readUntil(bytes, count, goal);
    record(monotonicNs(), false, bytes, received);
    return received;
}

std::string traceFileFromEnvironment() {
    const char* path = std::getenv("KVELT_TRACE");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return path != nullptr ? path : "";
}

bool LinePortWithTrace::start(const std::string& tracePath, std::string& problem) {
    if (tracePath.empty()) return true;
    // Append mode keeps the traces of earlier runs.
    file_ = std::fopen(tracePath.c_str(), "a");
    if (file_ == nullptr) {
        problem = "cannot write the trace " + tracePath + ": " + std::strerror(errno);
        return false;
    }
    traced_ = std::make_unique<TracingSerialPort>(*line_, file_);
    return true;
}

LinePortWithTrace::~LinePortWithTrace() {
    // The wrapper holds the raw file pointer, so it goes before the file is closed.
    traced_.reset();
    if (file_ != nullptr) std::fclose(file_);
}

}  // namespace kvelt
