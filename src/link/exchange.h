#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/message_sink.h"
#include "link/link_state.h"

namespace kvelt {

// Opens link.port on the device of portName ("COM1".."COM4"), 8N1 at lineSpeed, with the
// link's time-outs, and raises RTS. On failure shows one of the three messages and leaves
// the port closed.
bool openSerialLink(LinkState& link, MessageSink& messages, const std::string& portName,
                    uint32_t lineSpeed, uint32_t interCharTimeoutMs);
void closeSerialLink(LinkState& link);

// Sum modulo 256 of the bytes, skipping 0xFF and CR wherever they stand.
uint8_t frameChecksum(const uint8_t* bytes, std::size_t count);

// Sends the request (with checksum digits and CR when asked), then reads up to readSize bytes
// after receivedCount. What happened shows in receivedCount, and a line the port lost on the
// way in link.lineLoss.
void exchangeFrame(LinkState& link, bool appendChecksum, int32_t readSize);

// Judges the bytes from blockStart to receivedCount.
ReplyStatus classifyReply(const LinkState& link);

}  // namespace kvelt
