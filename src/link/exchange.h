#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/link_state.h"
#include "link/port_failure.h"

namespace kvelt {

// How opening the line ended.
enum class LinkOpenStatus { Opened, NoPort, PortNotOpened, LineNotSet, TimeoutsNotSet };
struct LinkOpening {
    LinkOpenStatus status = LinkOpenStatus::Opened;
    PortFailure failure;  // why the port did not open, with PortNotOpened
    bool opened() const { return status == LinkOpenStatus::Opened; }
};

// Opens link.port on the device of portName ("COM1".."COM4"), 8N1 at lineSpeed, with the
// link's time-outs, and raises RTS. On failure leaves the port closed. Shows nothing.
LinkOpening openSerialLink(LinkState& link, const std::string& portName, uint32_t lineSpeed,
                           uint32_t interCharTimeoutMs);
// The operator's message for a line that did not open, in code page 1251 (the cause of a
// port that did not open on its second line); empty when it opened.
std::string linkOpeningMessage(const LinkOpening& opening);
void closeSerialLink(LinkState& link);

// Sum modulo 256 of the bytes, skipping 0xFF and CR wherever they stand.
uint8_t frameChecksum(const uint8_t* bytes, std::size_t count);
// The checksum's two characters in a frame's trailer, high half-byte first, each as its
// hexadecimal digit.
struct ChecksumDigits {
    char high;
    char low;
};
ChecksumDigits checksumDigitsOf(uint8_t checksum);

// Sends the request (with checksum digits and CR when asked), then reads up to readSize bytes
// after receivedCount. What happened shows in receivedCount, and a line the port lost on the
// way in link.lineLoss.
void exchangeFrame(LinkState& link, bool appendChecksum, int32_t readSize);

// Judges the bytes from blockStart to receivedCount.
ReplyStatus classifyReply(const LinkState& link);

}  // namespace kvelt
