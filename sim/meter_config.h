#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/byte_delivery.h"

namespace kvelt {

// What the virtual meters of one line are, as read from a JSON file (format in README.md).

// A profile day: a calendar date, or a number of days before the meter's current date
// (0 is the meter's today), so that configurations stay valid whatever the date.
struct DaySelector {
    bool relative = false;
    int32_t daysAgo = 0;
    int32_t year = 0;
    int32_t month = 0;   // 1..12
    int32_t day = 0;
};

// One value field as a meter sends it: a raw integer in hexadecimal, or nothing between
// the parentheses.
struct FieldValue {
    bool blank = false;
    int64_t raw = 0;
};
using FourFields = std::array<FieldValue, 4>;

// The requests a meter tells apart.
enum class RequestKind : uint8_t {
    SignOn,        // "/?NN" CR
    Identity,      // R 0:1
    Totals,        // R 1:2
    DayTotals,     // R 1:3
    ProfileDay,    // R 2:1(date)
    ClockWrite,    // W 0:3(date-time)
    Break,         // B
    Unknown,       // a checksummed frame with a command the meter does not know
    BadChecksum,   // a frame whose checksum digits are wrong
};

// How a reply goes wrong.
enum class FaultKind : uint8_t {
    Silence,        // no reply at all
    Nak,            // NAK CR instead of the reply
    NakAfterBytes,  // the first `bytes` bytes of the reply, then NAK CR
    BadChecksum,    // the reply with wrong checksum digits
    Split,          // the first `bytes` bytes, a pause of gapMs, then the rest
    Garbage,        // the garbage bytes instead of the reply
    Cut,            // only the first `bytes` bytes of the reply
    ShortDay,       // a profile day of only `lines` lines, properly closed and checksummed
    HangUp,         // no reply: the serial server serving the line closes its client's
                    // connection instead (silence on a line served without one)
};

struct FaultRule {
    std::optional<RequestKind> request;  // none: every kind of request
    std::optional<DaySelector> day;      // profile day requests for this day only
    FaultKind kind = FaultKind::Silence;
    int32_t skip = 0;     // matching requests answered normally before the fault starts
    int32_t count = -1;   // faulty replies in all; -1: every matching request from then on
    int32_t bytes = 12;
    int32_t gapMs = 60;
    int32_t lines = 10;
    std::string garbage = std::string("\x7F\x3F\x00\x5A\xFF\x41\x11\x7E\x30\x21", 10);
};

// Deterministic profile values: base + a hash of (seed, day, slot, channel) modulo spread + 1.
struct ProfileGenerator {
    uint64_t seed = 0;
    std::array<int64_t, 4> base = {20000000, 100000, 9000000, 50000};
    std::array<int64_t, 4> spread = {10000000, 50000, 3000000, 20000};
};

// Explicit values of one day, slot by slot in time order; slots beyond the list come from
// the generator. A slot may be blank.
struct ProfileDayValues {
    DaySelector day;
    std::vector<FourFields> slots;
};

struct MeterConfig {
    std::string modemNumber;        // two characters, "03"
    int32_t serialNumber = 0;
    std::string version = "V1.0.0";
    int32_t clockOffsetSec = 0;     // meter clock minus computer clock
    bool clockBlank = false;        // "0:1" carries a blank clock field
    int32_t intervalMin = 30;

    FourFields totals{};            // "1:2"
    bool dayTotalsPresent = true;   // "1:3": false answers "no data"
    DaySelector dayTotalsDay{true}; // the date of the dated totals, at 00:00:00
    FourFields dayTotals{};

    ProfileGenerator generator;
    std::vector<ProfileDayValues> profileDays;
    std::vector<DaySelector> summerDays;   // status "2E", 46 intervals
    std::vector<DaySelector> winterDays;   // status "32", 50 intervals

    bool clockWriteAck = true;             // answer a clock write with ACK ...
    int32_t clockWriteReplyOffsetSec = 0;  // ... or with the new clock moved by this much

    std::vector<FaultRule> faults;
};

struct LineConfig {
    std::vector<MeterConfig> meters;
    uint32_t baud = 9600;
    bool pace = false;          // send and answer at the speed of the line
    int32_t turnaroundMs = 0;   // pause of a meter between a request and its reply
    AdapterConfig adapter;      // how the bytes reach the client; straight by default
};

// Reads a configuration; false with a readable reason when the text is not one.
bool parseLineConfig(std::string_view json, LineConfig& config, std::string& error);
bool loadLineConfig(const std::string& path, LineConfig& config, std::string& error);

// Raw value of an energy total given in kWh (kvarh) for channel 0..3, as the client scales
// "1:2" and "1:3" fields: raw × channel factor × 0.0005 (energyPerCount).
int64_t rawFromEnergy(double kwh, int channel);
double energyPerCount(int channel);

}  // namespace kvelt
