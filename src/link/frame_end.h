#pragma once

#include <cstdint>
#include <span>

namespace kvelt {

// The shapes a meter's reply ends with, so that a read can end as soon as the reply is
// whole instead of waiting for the line to fall silent.

// True when the block ends with a complete frame: ACK or NAK and the one byte after it;
// STX, later ETX, the two checksum characters and the terminator; or a sign-on reply, "/"
// and, after it, CR LF. The block is all that came since the request.
bool endsWithCompleteFrame(std::span<const uint8_t> block);

// How the head of a read stands to the request just written: a two-wire line without echo
// suppression hands the request back before the reply.
enum class EchoAtHead : uint8_t {
    None,     // the head is not the request (or nothing was written)
    Partial,  // the head so far is the start of the request
    Whole,    // the head is the whole request
};
EchoAtHead echoAtHead(std::span<const uint8_t> request, std::span<const uint8_t> head);

}  // namespace kvelt
