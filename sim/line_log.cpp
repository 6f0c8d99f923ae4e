/*
 * Collects line traffic and recognised requests in two lists under one mutex, copying chunks of
 * bytes to a text file while one is open. Requests stay in memory only.
 */
#include "sim/line_log.h"

#include "link/byte_trace.h"

namespace kvelt {

LineLog::~LineLog() {
    if (file_) std::fclose(file_);
}

bool LineLog::openFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Any earlier file is closed first, and "w" empties an existing one. If opening fails, file_
    // is null and logging goes on in memory.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

std::string formatLineBytes(const LineBytes& entry) {
    return formatTraceLine(entry.timeNs, entry.toMeters, entry.bytes);
}

void LineLog::addBytes(int64_t timeNs, bool toMeters, std::string_view bytes) {
    std::lock_guard lock(mutex_);
    bytes_.push_back({timeNs, toMeters, std::string(bytes)});
    if (file_) {
        std::fprintf(file_, "%s\n", formatLineBytes(bytes_.back()).c_str());
        // Flushed per entry, so the file can be followed while the line runs.
        std::fflush(file_);
    }
}

void LineLog::addRequest(const LineRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

// Returns a copy made under the lock, so the caller can walk it while entries are still being
// added.
std::vector<LineBytes> LineLog::bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<LineRequest> LineLog::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LineLog::countRequests(RequestKind kind, std::string_view modemNumber) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const LineRequest& r : requests_)
        if (r.kind == kind && (modemNumber.empty() || r.modemNumber == modemNumber)) ++count;
    return count;
}

std::size_t LineLog::byteCount(bool toMeters) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const LineBytes& entry : bytes_)
        if (entry.toMeters == toMeters) count += entry.bytes.size();
    return count;
}

// Empties the lists only; the file stays open and keeps its lines.
void LineLog::clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
    requests_.clear();
}

}  // namespace kvelt
