#pragma once

#include <cstdint>

namespace kvelt {

// How a write of one stored file ended. True only when written whole, so that a caller that
// needs no more than that keeps testing it as a condition.
struct FileResult {
    enum Status : uint8_t { Written, NotOpened, NotWritten };
    Status status = Written;

    explicit operator bool() const { return status == Written; }
};

}  // namespace kvelt
