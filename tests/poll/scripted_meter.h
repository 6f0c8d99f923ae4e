#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "link/serial_port.h"

namespace kvelt::test {

// A reply block followed by its two checksum digits and CR.
std::string withTrailer(std::string block, bool wrongChecksum = false);
// What the poll writes for a three-character command such as "1:2".
std::string commandFrame(std::string_view command);
// A date as the profile request carries it: "2024-06-20".
std::string dateText(const BrokenTime& time);

enum class Fault { Silent, Nak, BadChecksum };

// One meter on the line behind the SerialPort seam: answers each request the poll writes
// the way a meter does, with faults and replacement replies scripted per request kind
// ("sign-on", "0:1", "1:2", "1:3", "2:1", "0:3", "B"). Records every request.
class ScriptedMeter : public SerialPort {
public:
    explicit ScriptedMeter(const Clock& clock) : clock_(clock) {}

    std::string modemNumber = "05";
    int32_t serialNumber = 123456;
    std::string version = "V1.2.3";
    int32_t clockOffsetSec = 0;     // meter clock minus computer clock
    bool blankClock = false;
    int intervalMin = 30;
    int64_t totals[4] = {0x3E8, 0x7D0, 0xBB8, 0xFA0};
    bool dayTotalsPresent = true;
    int64_t dayTotals[4] = {0x100, 0x200, 0x300, 0x400};
    std::map<std::string, std::string> dayStatus;  // date text -> "32" or "2E"; else "30"
    std::map<std::string, int> nakAfterBytes;      // date text -> bytes sent before a NAK
    std::set<std::string> silentDays;              // days the meter never answers

    enum class ClockAnswer { Ack, Time };
    ClockAnswer clockAnswer = ClockAnswer::Ack;
    int32_t clockAnswerErrorSec = 0;  // the time answered is the written time plus this

    // Applied to the successive requests of a kind; when a queue is empty the meter answers.
    std::map<std::string, std::deque<Fault>> faults;
    // Replies given instead of the meter's own, each as the chunks of successive reads.
    std::map<std::string, std::deque<std::vector<std::string>>> scripted;

    std::vector<std::string> requests;  // every frame written, as written
    // The requests in short: "sign-on 05", "1:2", "2:1(2024-06-18)", "0:3(...)", "B".
    std::vector<std::string> requestSummary() const;
    int count(std::string_view kind) const;

    // The raw value of channel j of a profile slot: tells day, slot and channel apart.
    static int64_t slotValue(int dayOfMonth, int slot, int channel) {
        return (dayOfMonth * 100 + slot + 1) * (channel + 1);
    }

    bool open(const std::string&) override { return true; }
    bool setLine(uint32_t) override { return true; }
    bool setTimeouts(uint32_t) override { return true; }
    bool raiseRts() override { return true; }
    long write(const uint8_t* bytes, std::size_t count) override;
    long read(uint8_t* bytes, std::size_t count) override;
    void close() override {}

    // The block (STX to ETX, no trailer) the meter sends for a profile day.
    std::string profileDay(const std::string& date);

private:
    std::vector<std::string> answer(const std::string& request);
    std::string meterReply(const std::string& kind, const std::string& body);

    const Clock& clock_;
    std::deque<std::string> pending_;
};

}  // namespace kvelt::test
