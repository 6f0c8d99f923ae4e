#pragma once

// The client side of the tests: the program's own link layer (the programs' port, POSIX or
// a serial server's by the device's name, exchangeFrame, classifyReply, the builders and
// parsers) on the virtual line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/current_meter.h"
#include "link/exchange.h"
#include "link/meter_readout.h"
#include "link/reply_parsers.h"
#include "link/requests.h"
#include "link/serial_port.h"

namespace kvelt::test {

// One client session on a device: opened as the read command opens it (15 ms between
// characters), closed by the destructor.
class LineClient {
public:
    explicit LineClient(const std::string& device, uint32_t lineSpeed = 9600,
                        uint32_t interCharTimeoutMs = 15)
        : port_(makeLineSerialPort()) {
        link.port = port_.get();
        opened = openSerialLink(link, device, lineSpeed, interCharTimeoutMs).opened();
        computeScaleFactors(readout);
    }
    ~LineClient() { closeSerialLink(link); }

    // Sends the sign-on and reads its reply of up to 20 bytes; true when it names the meter.
    bool signOn(std::string_view modemNumber) {
        begin();
        buildSignOnRequest(link, modemNumber);
        exchangeFrame(link, false, 20);
        signOnReply = reply();  // before the check cuts it
        return checkSignOnReply(link, modemNumber);
    }
    ReplyStatus command(std::string_view command) {
        begin();
        buildCommandRequest(link, command);
        return send(link.replyReadSize);
    }
    ReplyStatus profileDay(const BrokenTime& day) {
        begin();
        buildProfileRequest(link, day);
        return send(link.profileReadSize);
    }
    ReplyStatus clockWrite(const BrokenTime& time) {
        begin();
        buildClockSetRequest(link, time);
        return send(link.replyReadSize);
    }
    ReplyStatus breakRequest() {
        begin();
        buildBreakRequest(link);
        return send(link.replyReadSize);
    }
    // Reads more of the same reply, judging only the new bytes.
    ReplyStatus readMore(int32_t readSize) {
        link.blockStart = link.receivedCount;
        link.requestLength = 0;
        exchangeFrame(link, false, readSize);
        return classifyReply(link);
    }

    // The reply as a zero-terminated text for the parsers.
    char* replyText() {
        link.replyBuffer[link.receivedCount] = 0;
        return reinterpret_cast<char*>(link.replyBuffer);
    }
    std::string reply() const {
        return {reinterpret_cast<const char*>(link.replyBuffer), link.receivedCount};
    }
    ReplyContext context() { return ReplyContext{clock, parsedTime, meter, readout}; }

    Clock clock;
    LinkState link;
    bool opened = false;
    std::string signOnReply;
    BrokenTime parsedTime;
    CurrentMeter meter;
    MeterReadout readout;

private:
    void begin() {
        link.receivedCount = 0;
        link.blockStart = 0;
    }
    ReplyStatus send(int32_t readSize) {
        exchangeFrame(link, true, readSize);
        return classifyReply(link);
    }

    std::unique_ptr<SerialPort> port_;
};

}  // namespace kvelt::test
