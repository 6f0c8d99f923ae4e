/*
 * Assembles requests byte by byte and then works out their meaning. feed() leaves Idle for SignOn
 * or Frame; ETX moves a frame on to Digits, and the second digit sends it through finishFrame to
 * decodeFrame, which keeps no state itself. Sign-ons are completed inside feed(). The times passed
 * in must come from one clock that does not run backwards, since gaps between bytes are measured
 * with them.
 */
#include "sim/request_reader.h"

#include <cstdio>

#include "link/link_state.h"
#include "sim/frame_trailer.h"

namespace kvelt {

namespace {

// "(" text ")" between STX and ETX after the three command characters, or nothing.
bool bracketed(const std::string& body, std::size_t from, std::string& inside) {
    // The length test makes the two brackets separate characters: "2:1()" passes with an empty
    // inside, "2:1(" does not.
    if (body.size() < from + 2 || body[from] != '(' || body.back() != ')') return false;
    inside = body.substr(from + 1, body.size() - from - 2);
    return true;
}

bool isDate(const std::string& text) {
    int y = 0, m = 0, d = 0, consumed = 0;
    // %n stores how many characters were read, so trailing text fails the comparison:
    // "2024-01-05x" reads 10 of 11. Only the shape is tested, not the calendar: "2024-13-40"
    // passes.
    return std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &consumed) == 3 &&
           consumed == static_cast<int>(text.size());
}

bool isDateTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, consumed = 0;
    return std::sscanf(text.c_str(), "%4d-%2d-%2d,%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s,
                       &consumed) == 6 &&
           consumed == static_cast<int>(text.size());
}

}  // namespace

HeardRequest decodeFrame(const std::string& frame) {
    HeardRequest request;
    // The kind starts as Unknown, so a return that sets none still hands back the frame as an
    // unknown request.
    request.frame = frame;
    // SOH, command letter, ..., ETX, two digits.
    if (frame.size() < 5 || frame[frame.size() - 3] != Etx) return request;
    std::size_t etx = frame.size() - 3;
    // The checksum covers what follows SOH up to and including ETX. For SOH R STX 0:1 ETX and two
    // digits, etx is 6 and the block is the 6 bytes from R to ETX.
    std::string block = frame.substr(1, etx);
    if (checksumDigits(block) != frame.substr(etx + 1, 2)) {
        request.kind = RequestKind::BadChecksum;
        return request;
    }
    char letter = frame[1];
    if (letter == 'B' && etx == 2) {
        request.kind = RequestKind::Break;
        return request;
    }
    // With etx at 6 or more, there are at least three command characters between STX and ETX.
    if ((letter != 'R' && letter != 'W') || frame[2] != Stx || etx < 6) return request;
    std::string body = frame.substr(3, etx - 3);
    std::string command = body.substr(0, 3);
    std::string inside;
    if (letter == 'R' && body.size() == 3) {
        if (command == "0:1") request.kind = RequestKind::Identity;
        if (command == "1:2") request.kind = RequestKind::Totals;
        if (command == "1:3") request.kind = RequestKind::DayTotals;
    } else if (letter == 'R' && command == "2:1" && bracketed(body, 3, inside) && isDate(inside)) {
        request.kind = RequestKind::ProfileDay;
        request.argument = inside;
    } else if (letter == 'W' && command == "0:3" && bracketed(body, 3, inside) &&
               isDateTime(inside)) {
        request.kind = RequestKind::ClockWrite;
        request.argument = inside;
    }
    return request;
}

void RequestReader::start(Stage stage, uint8_t byte, int64_t nowNs) {
    stage_ = stage;
    bytes_.assign(1, static_cast<char>(byte));
    firstByteNs_ = nowNs;
}

HeardRequest RequestReader::finishFrame() {
    HeardRequest request = decodeFrame(bytes_);
    request.firstByteNs = firstByteNs_;
    stage_ = Stage::Idle;
    bytes_.clear();
    return request;
}

std::optional<HeardRequest> RequestReader::feed(uint8_t byte, int64_t nowNs) {
    // The pause is measured from the previous byte, not the first, so a slow request survives as
    // long as no gap exceeds 500 ms. The old bytes can stay, since start() replaces them.
    if (stage_ != Stage::Idle && nowNs - lastByteNs_ > AbandonAfterNs) stage_ = Stage::Idle;
    lastByteNs_ = nowNs;

    if (byte == '/') {
        start(Stage::SignOn, byte, nowNs);
        return std::nullopt;
    }
    if (byte == Soh) {
        start(Stage::Frame, byte, nowNs);
        return std::nullopt;
    }
    if (stage_ == Stage::Idle) return std::nullopt;

    bytes_ += static_cast<char>(byte);
    // A request may hold 100 bytes; the 101st drops it, and what follows is ignored until the next
    // "/" or SOH.
    if (bytes_.size() > MaxRequestSize) {
        stage_ = Stage::Idle;
        return std::nullopt;
    }
    switch (stage_) {
    case Stage::SignOn:
        if (byte == Cr) {
            stage_ = Stage::Idle;
            // Four bytes are the least: "/?", one character and CR. For "/?03" CR the size is 5,
            // and the argument is the 2 characters from index 2.
            if (bytes_.size() < 4 || bytes_[1] != '?') return std::nullopt;
            HeardRequest request;
            request.kind = RequestKind::SignOn;
            request.frame = bytes_;
            request.argument = bytes_.substr(2, bytes_.size() - 3);
            request.firstByteNs = firstByteNs_;
            return request;
        }
        return std::nullopt;
    case Stage::Frame:
        if (byte == Etx) stage_ = Stage::Digits;
        return std::nullopt;
    case Stage::Digits:
        // After the first digit ETX is next to last, so one more byte is awaited; the second digit
        // pushes it back one place and the frame is finished.
        if (bytes_.size() >= 2 && bytes_[bytes_.size() - 2] == static_cast<char>(Etx))
            return std::nullopt;  // first digit
        return finishFrame();
    case Stage::Idle:
        break;
    }
    return std::nullopt;
}

}  // namespace kvelt
