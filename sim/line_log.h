#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/meter_config.h"

namespace kvelt {

// What crossed the line: bytes in both directions with the time they were read or
// written, and the requests the meters recognised. Safe to read from other threads while
// the line runs.

struct LineBytes {
    int64_t timeNs = 0;       // since the line started
    bool toMeters = false;    // true: sent by the client; false: sent by a meter
    std::string bytes;
};

struct LineRequest {
    int64_t timeNs = 0;       // arrival of its first byte
    RequestKind kind = RequestKind::Unknown;
    std::string modemNumber;  // the meter it was addressed to; empty when no meter was
    std::string argument;     // as HeardRequest::argument
};

class LineLog {
public:
    LineLog() = default;
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;
    ~LineLog();

    // Also writes every entry to a text file: one line per chunk of bytes,
    // "seconds direction hex-bytes |printable|", "->" towards the meters, "<-" from them.
    bool openFile(const std::string& path);

    void addBytes(int64_t timeNs, bool toMeters, std::string_view bytes);
    void addRequest(const LineRequest& request);

    std::vector<LineBytes> bytes() const;
    std::vector<LineRequest> requests() const;
    // Requests of a kind, all or those to one meter.
    int countRequests(RequestKind kind, std::string_view modemNumber = {}) const;
    // Bytes sent in one direction.
    std::size_t byteCount(bool toMeters) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LineBytes> bytes_;
    std::vector<LineRequest> requests_;
    std::FILE* file_ = nullptr;
};

// One log line as the file holds it (without the line end).
std::string formatLineBytes(const LineBytes& entry);

}  // namespace kvelt
