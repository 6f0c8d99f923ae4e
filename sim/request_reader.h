#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/meter_config.h"

namespace kvelt {

// One request as the meters on the line heard it.
struct HeardRequest {
    RequestKind kind = RequestKind::Unknown;
    std::string frame;       // every byte of it, SOH or "/" to the last checksum digit or CR
    std::string argument;    // sign-on: the modem number; 2:1: "YYYY-MM-DD";
                             // 0:3: "YYYY-MM-DD,hh:mm:ss"; otherwise empty
    int64_t firstByteNs = 0; // when its first byte arrived
};

// Cuts the bytes arriving on the line into requests. A sign-on runs from "/" to CR; a
// checksummed frame from SOH to ETX and the two checksum digits (the CR after them is
// not waited for). Bytes outside a request, over-long requests and requests left
// unfinished for longer than a pause are dropped; a "/" or SOH always starts afresh.
class RequestReader {
public:
    static constexpr std::size_t MaxRequestSize = 100;
    static constexpr int64_t AbandonAfterNs = 500'000'000;

    // Feeds one byte received at nowNs; gives a request when the byte completes one.
    std::optional<HeardRequest> feed(uint8_t byte, int64_t nowNs);

private:
    enum class Stage { Idle, SignOn, Frame, Digits };

    HeardRequest finishFrame();
    void start(Stage stage, uint8_t byte, int64_t nowNs);

    Stage stage_ = Stage::Idle;
    std::string bytes_;
    int64_t firstByteNs_ = 0;
    int64_t lastByteNs_ = 0;
};

// The meaning of a complete checksummed frame (SOH ... ETX, two digits).
HeardRequest decodeFrame(const std::string& frame);

}  // namespace kvelt
