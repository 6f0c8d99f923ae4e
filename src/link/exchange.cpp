// The link to the meters: opening the port and the request/reply exchange.

#include "link/exchange.h"

#include <cstring>
#include <span>

#include "common/cp1251.h"
#include "link/frame_end.h"
#include "link/line_delivery.h"
#include "link/port_resolution.h"
#include "link/serial_port.h"

namespace kvelt {

namespace {

constexpr std::string_view PortNotOpenedText = "Не открыт соmport"_cp;
constexpr std::size_t ChecksumTrailerSize = 3;  // two digits and CR

// A received checksum character: the digit itself, or the digit plus 22, which some
// meters send.
bool matchesDigit(uint8_t received, char digit) {
    auto expected = static_cast<uint8_t>(digit);
    return received == expected || received == static_cast<uint8_t>(expected + 22);
}

// A read is over once the reply collected since the request, the request's echo at its
// head left out, ends with a complete frame. A request empties the reply buffer, so an echo
// is never preceded by bytes of the reply; a read that collects more of the same reply
// judges it together with what came before.
class WholeFrame final : public ReadGoal {
public:
    WholeFrame(const LinkState& link, std::span<const uint8_t> request) : link_(link), request_(request) {}

    bool reached(const uint8_t* bytes, std::size_t count) const override {
        std::span<const uint8_t> read(bytes, count);
        switch (echoAtHead(request_, read)) {
            case EchoAtHead::Partial: return false;
            case EchoAtHead::Whole: return endsWithCompleteFrame(read.subspan(request_.size()));
            case EchoAtHead::None: break;
        }
        const uint8_t* replyStart = link_.replyBuffer;
        return endsWithCompleteFrame({replyStart, static_cast<std::size_t>(bytes + count - replyStart)});
    }

private:
    const LinkState& link_;
    std::span<const uint8_t> request_;
};

// Keeps what the port knows of a line taken away, for the command to name the cause.
void noteLineLoss(LinkState& link) {
    if (!link.lineLoss.lost()) link.lineLoss = link.port->lineLoss();
}

}  // namespace

LinkOpening openSerialLink(LinkState& link, const std::string& portName, uint32_t lineSpeed,
                           uint32_t interCharTimeoutMs) {
    link.open = false;
    link.lineLoss = {};
    SerialPort* port = link.port;
    if (port == nullptr) return {LinkOpenStatus::NoPort, {}};
    const PortResolver systemResolver;
    const PortResolver& resolver = link.resolver != nullptr ? *link.resolver : systemResolver;
    PortChoice choice = resolver.resolve(portName);
    if (!port->open(choice.device)) return {LinkOpenStatus::PortNotOpened, port->openFailure()};
    if (!port->setLine(lineSpeed)) {
        port->close();
        return {LinkOpenStatus::LineNotSet, {}};
    }
    setUpDelivery(*port, resolver.tree(), choice.device, choice.allowanceMs, lineSpeed, interCharTimeoutMs);
    if (!port->setTimeouts(interCharTimeoutMs)) {
        port->close();
        return {LinkOpenStatus::TimeoutsNotSet, {}};
    }
    port->raiseRts();  // some line adapters draw their power from RTS; a failure does not matter
    link.open = true;
    return {LinkOpenStatus::Opened, {}};
}

std::string linkOpeningMessage(const LinkOpening& opening) {
    switch (opening.status) {
    case LinkOpenStatus::Opened: return {};
    case LinkOpenStatus::NoPort: return std::string(PortNotOpenedText);
    case LinkOpenStatus::PortNotOpened: {
        std::string message(PortNotOpenedText);
        if (std::string cause = portFailureText(opening.failure); !cause.empty()) message += "\n" + cause;
        return message;
    }
    case LinkOpenStatus::LineNotSet: return std::string("Не установлен режим"_cp);
    case LinkOpenStatus::TimeoutsNotSet: return std::string("Не установлен timout"_cp);
    }
    return {};
}

void closeSerialLink(LinkState& link) {
    if (link.port != nullptr && link.open) link.port->close();
    link.open = false;
}

void exchangeFrame(LinkState& link, bool appendChecksum, int32_t readSize) {
    if (link.port == nullptr) return;
    if (link.requestLength < 0 || link.requestLength > static_cast<int32_t>(LinkState::RequestSize))
        return;
    if (appendChecksum) {
        // The frame and its trailer must fit the request buffer; otherwise nothing is sent.
        if (link.requestLength < 1 ||
            static_cast<std::size_t>(link.requestLength) + ChecksumTrailerSize > LinkState::RequestSize)
            return;
        auto length = static_cast<std::size_t>(link.requestLength);
        ChecksumDigits digits = checksumDigitsOf(frameChecksum(link.requestFrame + 1, length - 1));
        link.requestFrame[length] = static_cast<uint8_t>(digits.high);
        link.requestFrame[length + 1] = static_cast<uint8_t>(digits.low);
        link.requestFrame[length + 2] = Cr;
        link.requestLength += static_cast<int32_t>(ChecksumTrailerSize);
    }
    // A frame that did not go out whole is a failed write: no reply can follow it, so
    // nothing is read.
    if (link.requestLength != 0 &&
        link.port->write(link.requestFrame, static_cast<std::size_t>(link.requestLength)) !=
            link.requestLength) {
        noteLineLoss(link);
        return;
    }

    // Keep one byte of room after the reply for the zero that ends its text.
    std::size_t room = link.receivedCount < LinkState::ReplySize - 1
                           ? LinkState::ReplySize - 1 - link.receivedCount
                           : 0;
    std::size_t wanted = readSize > 0 ? static_cast<std::size_t>(readSize) : 0;
    if (wanted > room) wanted = room;
    if (wanted == 0) return;
    std::span<const uint8_t> request(link.requestFrame, static_cast<std::size_t>(link.requestLength));
    WholeFrame goal(link, request);
    uint8_t* into = link.replyBuffer + link.receivedCount;
    long got = link.port->readUntil(into, wanted, goal);
    noteLineLoss(link);
    if (got <= 0) return;
    std::size_t kept = static_cast<std::size_t>(got);
    // A meter never answers with the request's own bytes: at the head of the read they are
    // the line's echo, and the reply is what follows them.
    if (echoAtHead(request, {into, kept}) == EchoAtHead::Whole) {
        bool filledUp = kept == wanted;
        kept -= request.size();
        std::memmove(into, into + request.size(), kept);
        // The echo took room the reply may need: read on for as much as it took.
        if (filledUp) {
            long more = link.port->readUntil(into + kept, wanted - kept, goal);
            noteLineLoss(link);
            if (more > 0) kept += static_cast<std::size_t>(more);
        }
    }
    link.receivedCount += static_cast<uint32_t>(kept);
}

ReplyStatus classifyReply(const LinkState& link) {
    uint32_t n = link.receivedCount < LinkState::ReplySize ? link.receivedCount
                                                           : LinkState::ReplySize;
    uint32_t s = link.blockStart;
    if (n == s) return ReplyStatus::NoReply;
    // The acknowledgements stand before the last byte received, wherever the block begins.
    if (n >= 2) {
        uint8_t beforeLast = link.replyBuffer[n - 2];
        if (beforeLast == Nak) return ReplyStatus::RequestRejected;
        if (beforeLast == Ack) return ReplyStatus::Ok;
    }
    if (n <= s + 3) return ReplyStatus::ChecksumMismatch;
    // The block ends in the high digit, the low digit and a terminator that is not examined.
    ChecksumDigits digits = checksumDigitsOf(frameChecksum(link.replyBuffer + s, n - s - ChecksumTrailerSize));
    if (!matchesDigit(link.replyBuffer[n - 2], digits.low)) return ReplyStatus::ChecksumMismatch;
    if (!matchesDigit(link.replyBuffer[n - 3], digits.high)) return ReplyStatus::ChecksumMismatch;
    return ReplyStatus::Ok;
}

}  // namespace kvelt
