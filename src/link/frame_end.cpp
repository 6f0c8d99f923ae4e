#include "link/frame_end.h"

#include <algorithm>

#include "link/link_state.h"

namespace kvelt {

namespace {

constexpr std::size_t ChecksumFrameTail = 4;  // ETX, two checksum characters, the terminator

bool endsWithAcknowledgement(std::span<const uint8_t> block) {
    std::size_t n = block.size();
    return n >= 2 && (block[n - 2] == Ack || block[n - 2] == Nak);
}

// A data reply starts with STX: a block that ends like a frame but holds no STX before its
// ETX is the late tail of a reply already given up, and the reply asked for is still to come.
bool endsWithChecksumFrame(std::span<const uint8_t> block) {
    std::size_t n = block.size();
    if (n < ChecksumFrameTail || block[n - ChecksumFrameTail] != Etx) return false;
    auto etx = block.end() - static_cast<std::ptrdiff_t>(ChecksumFrameTail);
    return std::find(block.begin(), etx, Stx) != etx;
}

// A data reply's lines end with CR LF too, but each starts with STX; a sign-on reply has none.
bool isSignOnReply(std::span<const uint8_t> block) {
    std::size_t n = block.size();
    if (n < 3 || block[n - 2] != Cr || block[n - 1] != Lf) return false;
    if (std::find(block.begin(), block.end(), Stx) != block.end()) return false;
    return std::find(block.begin(), block.end() - 2, '/') != block.end() - 2;
}

}  // namespace

bool endsWithCompleteFrame(std::span<const uint8_t> block) {
    return endsWithAcknowledgement(block) || endsWithChecksumFrame(block) || isSignOnReply(block);
}

EchoAtHead echoAtHead(std::span<const uint8_t> request, std::span<const uint8_t> head) {
    if (request.empty() || head.empty()) return EchoAtHead::None;
    std::size_t compared = std::min(request.size(), head.size());
    if (!std::equal(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(compared), head.begin()))
        return EchoAtHead::None;
    return compared == request.size() ? EchoAtHead::Whole : EchoAtHead::Partial;
}

}  // namespace kvelt
