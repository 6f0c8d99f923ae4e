/*
 * Turns the JSON description of a simulated meter line into a LineConfig, and converts energies
 * between kWh and raw counts. parseLineConfig hands the parsed document to a Reader, whose line()
 * descends through meter(), profile() and fault() to the small value readers at the bottom. Each
 * reader takes the JSON value, its path in the document and the place to store the result. A false
 * return travels straight back up, with the message kept in Reader::error. Keys left out keep the
 * defaults of the structs, and the caller's configuration is replaced only after the whole
 * document has passed.
 */
#include "sim/meter_config.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "link/meter_readout.h"
#include "link/reply_parsers.h"

namespace kvelt {

namespace {

using Json = nlohmann::json;

// Only intervals that divide this number are accepted, see meter().
constexpr int32_t MinutesPerDay = 1440;
// At this limit a day has 1440 / 240 = 6 intervals.
constexpr int64_t MaxIntervalMin = 240;
// Twenty years either way: a clock far off, still a date the meter's two-digit year holds.
constexpr int64_t MaxClockOffsetSec = 20LL * 365 * 86400;
constexpr int64_t MaxTurnaroundMs = 60000;

// The largest total in kWh (kvarh) of a channel whose raw count still fits the field.
double maxEnergy(int channel) {
    // INT64_MAX rounds up to 2^63 as a double, one more than int64_t can hold. The factor just
    // below 1 keeps the count that llround later produces inside the range.
    return static_cast<double>(INT64_MAX) * energyPerCount(channel) * (1 - 1e-9);
}

// Collects the first problem found; every reader returns false once there is one.
struct Reader {
    // Path and reason of the first problem, such as "baud: an integer is expected"; empty as long
    // as nothing has failed.
    std::string error;

    // Returns false whatever happens, so that a reader can report and leave in one statement. A
    // later call does not replace the first message.
    bool fail(const std::string& where, const std::string& what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }

    // Takes only numbers that JSON writes as integers: 30 passes, 30.0 and "30" do not. On failure
    // out keeps its value, so a default set beforehand survives.
    bool integer(const Json& value, const std::string& where, int64_t& out) {
        if (!value.is_number_integer()) return fail(where, "an integer is expected");
        out = value.get<int64_t>();
        return true;
    }

    // An integer from low to high; the error names the value and the range.
    bool integerIn(const Json& value, const std::string& where, int64_t low, int64_t high, int32_t& out) {
        // Read at full width first. Storing straight into 32 bits could wrap a huge number into
        // the allowed range before it is compared.
        int64_t wide = 0;
        if (!integer(value, where, wide)) return false;
        if (wide < low || wide > high)
            return fail(where, std::to_string(wide) + " is out of range, " + std::to_string(low) + " to " +
                                   std::to_string(high) + " expected");
        // The cast loses nothing as long as low and high themselves lie within int32_t, which
        // callers must see to.
        out = static_cast<int32_t>(wide);
        return true;
    }

    // For fields with no limits of their own: whatever fits int32_t passes, negative numbers
    // included.
    bool integer32(const Json& value, const std::string& where, int32_t& out) {
        int64_t wide = 0;
        if (!integer(value, where, wide)) return false;
        if (wide < INT32_MIN || wide > INT32_MAX) return fail(where, "out of range");
        out = static_cast<int32_t>(wide);
        return true;
    }

    // "YYYY-MM-DD", or a number of days before the meter's date.
    bool day(const Json& value, const std::string& where, DaySelector& out) {
        // Starts from a clean selector, because the caller may pass one with defaults: the day of
        // the dated totals starts out relative, and a calendar date must clear that flag.
        out = DaySelector{};
        if (value.is_number_integer()) {
            out.relative = true;
            return integer32(value, where, out.daysAgo);
        }
        if (!value.is_string()) return fail(where, "a date \"YYYY-MM-DD\" or days ago expected");
        std::string text = value.get<std::string>();
        int consumed = 0;
        // %n stores how many characters were read and does not count towards the 3 conversions.
        // Comparing it with the length refuses trailing text: "2024-03-05x" reads 10 characters of
        // 11 and fails.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &out.year, &out.month, &out.day,
                        &consumed) != 3 ||
            consumed != static_cast<int>(text.size()) || out.month < 1 || out.month > 12 ||
            out.day < 1 || out.day > 31)
            return fail(where, "bad date \"" + text + "\"");
        return true;
    }

    // Appends to out and stops at the first bad entry. The index goes into the path, so the
    // message points at the entry, as in "summer_days[2]".
    bool days(const Json& value, const std::string& where, std::vector<DaySelector>& out) {
        if (!value.is_array()) return fail(where, "a list of days expected");
        for (std::size_t i = 0; i < value.size(); ++i) {
            DaySelector d;
            if (!day(value[i], where + "[" + std::to_string(i) + "]", d)) return false;
            out.push_back(d);
        }
        return true;
    }

    // Profile fields: an integer or a string of hexadecimal digits is the raw value,
    // null is a blank field.
    bool rawField(const Json& value, const std::string& where, FieldValue& out) {
        // Clears blank and raw together, since the branches below set only one of them.
        out = FieldValue{};
        if (value.is_null()) {
            out.blank = true;
            return true;
        }
        // The JSON type decides the base: the number 10 is stored as 10, the string "10" as 16.
        if (value.is_string()) return hexText(value.get<std::string>(), where, out);
        return integer(value, where, out.raw);
    }

    // Energy totals: a number is kWh (kvarh), a string of hexadecimal digits the raw value,
    // null a blank field.
    bool energyField(const Json& value, int channel, const std::string& where, FieldValue& out) {
        // Same forms as rawField except for plain numbers, which are scaled here by the factor of
        // the channel. The channel must therefore match the position of the field.
        out = FieldValue{};
        if (value.is_null()) {
            out.blank = true;
            return true;
        }
        if (value.is_string()) return hexText(value.get<std::string>(), where, out);
        if (!value.is_number()) return fail(where, "kWh number, hex string or null expected");
        double kwh = value.get<double>();
        // The field holds what the client reads as a signed 64-bit count of its units.
        if (!std::isfinite(kwh) || kwh < 0 || kwh > maxEnergy(channel)) {
            char range[96];
            std::snprintf(range, sizeof range, "%g is out of range, 0 to %.6g expected", kwh, maxEnergy(channel));
            return fail(where, range);
        }
        // The range check above has to come first: llround has no defined result for a value that
        // does not fit.
        out.raw = rawFromEnergy(kwh, channel);
        return true;
    }

    // Sets only out.raw and leaves out.blank alone, so callers pass a fresh or freshly reset
    // field.
    bool hexText(const std::string& text, const std::string& where, FieldValue& out) {
        // rfind with position 0 matches only at the very start, so this tests for a prefix. The
        // prefix is optional and does not count as digits.
        std::size_t start = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 2 : 0;
        // A bare "0x" has no digits and fails the first test. Sixteen digits are exactly 64 bits,
        // so the loop below never shifts a digit out.
        if (text.size() <= start || text.size() - start > 16)
            return fail(where, "1 to 16 hexadecimal digits expected");
        // Collected unsigned because sixteen digits can use the top bit, which would overflow a
        // signed value. "1F" gives 1, then 1 * 16 + 15 = 31.
        uint64_t raw = 0;
        for (std::size_t i = start; i < text.size(); ++i) {
            char c = text[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                               : -1;
            if (digit < 0) return fail(where, "bad hexadecimal digit in \"" + text + "\"");
            raw = raw * 16 + static_cast<uint64_t>(digit);
        }
        // The bit pattern is kept: "FFFFFFFFFFFFFFFF" becomes -1. Unlike a kWh number, a
        // hexadecimal string can thus produce a negative raw value.
        out.raw = static_cast<int64_t>(raw);
        return true;
    }

    // The position in the list is also the channel number, so entries 0 and 1 are scaled with the
    // active factor, 2 and 3 with the reactive one.
    bool fourEnergies(const Json& value, const std::string& where, FourFields& out) {
        if (!value.is_array() || value.size() != 4) return fail(where, "four values expected");
        for (int j = 0; j < 4; ++j)
            if (!energyField(value[j], j, where + "[" + std::to_string(j) + "]", out[j]))
                return false;
        return true;
    }

    bool requestKind(const Json& value, const std::string& where,
                     std::optional<RequestKind>& out) {
        // The names a fault rule can use. Unknown and BadChecksum are not among them, so a rule
        // cannot single out those two kinds.
        static const std::pair<const char*, RequestKind> names[] = {
            {"signon", RequestKind::SignOn},   {"0:1", RequestKind::Identity},
            {"1:2", RequestKind::Totals},      {"1:3", RequestKind::DayTotals},
            {"2:1", RequestKind::ProfileDay},  {"0:3", RequestKind::ClockWrite},
            {"B", RequestKind::Break},
        };
        if (!value.is_string()) return fail(where, "a request name expected");
        std::string name = value.get<std::string>();
        if (name == "any") {
            // An empty optional stands for every kind of request, the same state as when the key
            // is left out.
            out.reset();
            return true;
        }
        for (const auto& [text, kind] : names)
            if (name == text) {
                out = kind;
                return true;
            }
        return fail(where, "unknown request \"" + name + "\"");
    }

    // Names must match exactly, including case. A new FaultKind needs a row here before a
    // configuration can select it.
    bool faultKind(const Json& value, const std::string& where, FaultKind& out) {
        static const std::pair<const char*, FaultKind> names[] = {
            {"silence", FaultKind::Silence},          {"nak", FaultKind::Nak},
            {"nak_after", FaultKind::NakAfterBytes},  {"bad_checksum", FaultKind::BadChecksum},
            {"split", FaultKind::Split},              {"garbage", FaultKind::Garbage},
            {"cut", FaultKind::Cut},                  {"short_day", FaultKind::ShortDay},
            {"hang_up", FaultKind::HangUp},
        };
        if (!value.is_string()) return fail(where, "a fault name expected");
        std::string name = value.get<std::string>();
        for (const auto& [text, kind] : names)
            if (name == text) {
                out = kind;
                return true;
            }
        return fail(where, "unknown fault \"" + name + "\"");
    }

    // Only "kind" is required. The other keys overwrite the FaultRule defaults one by one, so out
    // should be a new rule.
    bool fault(const Json& value, const std::string& where, FaultRule& out) {
        if (!value.is_object()) return fail(where, "an object expected");
        if (!value.contains("kind")) return fail(where, "\"kind\" missing");
        if (!faultKind(value["kind"], where + ".kind", out.kind)) return false;
        if (value.contains("request") && !requestKind(value["request"], where + ".request",
                                                      out.request))
            return false;
        // Has to come after "request" has been read. A day without a named request narrows the
        // rule to profile day requests, and so does a day with "any", since both leave the
        // optional empty.
        if (value.contains("day")) {
            DaySelector d;
            if (!day(value["day"], where + ".day", d)) return false;
            out.day = d;
            if (!out.request) out.request = RequestKind::ProfileDay;
        }
        if (value.contains("skip") && !integer32(value["skip"], where + ".skip", out.skip))
            return false;
        // May be negative, because -1 means no limit; the check at the end therefore does not
        // cover it.
        if (value.contains("count") && !integer32(value["count"], where + ".count", out.count))
            return false;
        if (value.contains("bytes") && !integer32(value["bytes"], where + ".bytes", out.bytes))
            return false;
        if (value.contains("gap_ms") && !integer32(value["gap_ms"], where + ".gap_ms", out.gapMs))
            return false;
        if (value.contains("lines") && !integer32(value["lines"], where + ".lines", out.lines))
            return false;
        if (value.contains("garbage_hex")) {
            const Json& hex = value["garbage_hex"];
            if (!hex.is_string() || hex.get<std::string>().size() % 2 != 0)
                return fail(where + ".garbage_hex", "an even number of hex digits expected");
            // Drops the default garbage, so the configured bytes replace it instead of following
            // it. An empty string leaves no bytes at all.
            out.garbage.clear();
            std::string text = hex.get<std::string>();
            // Two digits make one byte: "7F3F" gives 7F and 3F. Each pair passes through hexText,
            // so its value stays within 0 to 255 and fits a char.
            for (std::size_t i = 0; i < text.size(); i += 2) {
                FieldValue byte;
                if (!hexText(text.substr(i, 2), where + ".garbage_hex", byte)) return false;
                out.garbage += static_cast<char>(byte.raw);
            }
        }
        // Checked once after all keys, whatever the kind of fault. The defaults of 12 bytes, 60 ms
        // and 10 lines pass, so only configured values can fail.
        if (out.bytes < 0 || out.gapMs < 0 || out.lines < 1)
            return fail(where, "bytes and gap_ms must not be negative, lines at least 1");
        return true;
    }

    // Fills the profile part of a meter that meter() has already begun. The parts are independent:
    // a generator, days of changed length and explicit values may each be given or left out.
    bool profile(const Json& value, const std::string& where, MeterConfig& meter) {
        if (!value.is_object()) return fail(where, "an object expected");
        if (value.contains("generator")) {
            const Json& g = value["generator"];
            std::string at = where + ".generator";
            if (!g.is_object()) return fail(at, "an object expected");
            if (g.contains("seed")) {
                int64_t seed = 0;
                if (!integer(g["seed"], at + ".seed", seed)) return false;
                // Replaces the seed that meter() took from the serial number. A negative number
                // wraps to a large unsigned one, which is as good a seed as another.
                meter.generator.seed = static_cast<uint64_t>(seed);
            }
            for (const char* key : {"base", "spread"}) {
                if (!g.contains(key)) continue;
                const Json& four = g[key];
                auto& target = std::string(key) == "base" ? meter.generator.base
                                                           : meter.generator.spread;
                if (!four.is_array() || four.size() != 4)
                    return fail(at + "." + key, "four integers expected");
                // The generator works in raw counts, so these are plain integers without energy
                // scaling; a missing key keeps all four defaults.
                for (int j = 0; j < 4; ++j)
                    if (!integer(four[j], at + "." + key, target[j])) return false;
            }
        }
        if (value.contains("summer_days") &&
            !days(value["summer_days"], where + ".summer_days", meter.summerDays))
            return false;
        if (value.contains("winter_days") &&
            !days(value["winter_days"], where + ".winter_days", meter.winterDays))
            return false;
        if (value.contains("days")) {
            const Json& list = value["days"];
            if (!list.is_array()) return fail(where + ".days", "a list expected");
            for (std::size_t i = 0; i < list.size(); ++i) {
                std::string at = where + ".days[" + std::to_string(i) + "]";
                const Json& entry = list[i];
                ProfileDayValues day_values;
                if (!entry.is_object() || !entry.contains("day") || !entry.contains("slots"))
                    return fail(at, "{\"day\": ..., \"slots\": [...]} expected");
                if (!day(entry["day"], at + ".day", day_values.day)) return false;
                const Json& slots = entry["slots"];
                if (!slots.is_array()) return fail(at + ".slots", "a list expected");
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    std::string slotAt = at + ".slots[" + std::to_string(k) + "]";
                    FourFields four{};
                    if (slots[k].is_null()) {
                        // null in place of a slot is short for four blank fields, the same result
                        // as [null, null, null, null].
                        for (auto& f : four) f.blank = true;
                    } else if (!slots[k].is_array() || slots[k].size() != 4) {
                        return fail(slotAt, "four values or null expected");
                    } else {
                        // Read as raw counts, not kWh: the number 500 here is the count 500, while
                        // in "totals" it would be 500 kWh.
                        for (int j = 0; j < 4; ++j)
                            if (!rawField(slots[k][j], slotAt, four[j])) return false;
                    }
                    // Slots are found by position, so a blank one is pushed as well; leaving it
                    // out would move all later values to an earlier time.
                    day_values.slots.push_back(four);
                }
                meter.profileDays.push_back(day_values);
            }
        }
        return true;
    }

    // Reads one meter into a default MeterConfig. The order matters in two places: the serial
    // number sets the seed before the profile may override it, and the totals are complete before
    // the dated totals copy them.
    bool meter(const Json& value, const std::string& where, MeterConfig& out) {
        if (!value.is_object()) return fail(where, "an object expected");
        if (!value.contains("modem")) return fail(where, "\"modem\" missing");
        const Json& modem = value["modem"];
        // Both forms end as two characters, so the number 3 and the strings "3" and "03" all
        // become "03". The duplicate check in line() relies on this.
        if (modem.is_number_integer()) {
            int64_t n = modem.get<int64_t>();
            if (n < 0 || n > 99) return fail(where + ".modem", "0 to 99 expected");
            char text[3];
            std::snprintf(text, sizeof text, "%02d", static_cast<int>(n));
            out.modemNumber = text;
        } else if (modem.is_string() && !modem.get<std::string>().empty() &&
                   modem.get<std::string>().size() <= 2) {
            out.modemNumber = modem.get<std::string>();
            if (out.modemNumber.size() == 1) out.modemNumber.insert(0, "0");
        } else {
            return fail(where + ".modem", "a modem number of one or two characters expected");
        }
        if (!value.contains("serial")) return fail(where, "\"serial\" missing");
        if (!integer32(value["serial"], where + ".serial", out.serialNumber)) return false;
        // Gives meters with different serial numbers different generated profiles without any
        // configuration, and the same meter the same profile on each run.
        out.generator.seed = static_cast<uint64_t>(out.serialNumber);
        if (value.contains("version")) {
            if (!value["version"].is_string()) return fail(where + ".version", "text expected");
            out.version = value["version"].get<std::string>();
        }
        // Twenty years are 20 * 365 * 86400 = 630720000 seconds, which fits the 32-bit field.
        if (value.contains("clock_offset_s") &&
            !integerIn(value["clock_offset_s"], where + ".clock_offset_s", -MaxClockOffsetSec, MaxClockOffsetSec,
                       out.clockOffsetSec))
            return false;
        if (value.contains("clock_blank")) {
            if (!value["clock_blank"].is_boolean()) return fail(where + ".clock_blank", "bool");
            out.clockBlank = value["clock_blank"].get<bool>();
        }
        if (value.contains("interval_min") &&
            !integerIn(value["interval_min"], where + ".interval_min", 1, MaxIntervalMin, out.intervalMin))
            return false;
        // The client counts a day's intervals as 1440 / interval: a day must hold them whole.
        if (MinutesPerDay % out.intervalMin != 0)
            return fail(where + ".interval_min", std::to_string(out.intervalMin) +
                                                     " does not divide a day, a divisor of 1440 from 1 to " +
                                                     std::to_string(MaxIntervalMin) + " expected");
        if (value.contains("totals")) {
            if (!fourEnergies(value["totals"], where + ".totals", out.totals)) return false;
        } else {
            // In kWh (kvarh) like configured totals, and converted with the factor of each
            // channel.
            const double defaults[4] = {12345.678, 12.5, 4567.25, 3.75};
            for (int j = 0; j < 4; ++j) out.totals[j].raw = rawFromEnergy(defaults[j], j);
        }
        // Without "values" the dated totals equal the current ones, so this copy must follow the
        // totals and precede "day_totals".
        out.dayTotals = out.totals;
        if (value.contains("day_totals")) {
            const Json& dated = value["day_totals"];
            std::string at = where + ".day_totals";
            if (dated.is_string() && dated.get<std::string>() == "no data") {
                out.dayTotalsPresent = false;
            } else if (dated.is_object()) {
                // Both keys are optional: without "day" the date stays the meter's today, without
                // "values" the copied totals remain.
                if (dated.contains("day") && !day(dated["day"], at + ".day", out.dayTotalsDay))
                    return false;
                if (dated.contains("values") &&
                    !fourEnergies(dated["values"], at + ".values", out.dayTotals))
                    return false;
            } else {
                return fail(at, "\"no data\" or {\"day\": ..., \"values\": [...]} expected");
            }
        }
        // Must stay below the line that derives the seed from the serial number, or a configured
        // seed would be overwritten.
        if (value.contains("profile") && !profile(value["profile"], where + ".profile", out))
            return false;
        if (value.contains("clock_write_reply")) {
            const Json& reply = value["clock_write_reply"];
            std::string at = where + ".clock_write_reply";
            if (reply.is_string() && reply.get<std::string>() == "ack") {
                out.clockWriteAck = true;
            } else if (reply.is_object() && reply.contains("clock_offset_s")) {
                // The offset counts only when the meter does not acknowledge, so the flag is
                // cleared along with setting it.
                out.clockWriteAck = false;
                if (!integerIn(reply["clock_offset_s"], at + ".clock_offset_s", -MaxClockOffsetSec,
                               MaxClockOffsetSec, out.clockWriteReplyOffsetSec))
                    return false;
            } else {
                return fail(at, "\"ack\" or {\"clock_offset_s\": N} expected");
            }
        }
        if (value.contains("faults")) {
            const Json& list = value["faults"];
            if (!list.is_array()) return fail(where + ".faults", "a list expected");
            for (std::size_t i = 0; i < list.size(); ++i) {
                FaultRule rule;
                if (!fault(list[i], where + ".faults[" + std::to_string(i) + "]", rule))
                    return false;
                // Rules keep the order of the file.
                out.faults.push_back(rule);
            }
        }
        return true;
    }

    bool line(const Json& value, LineConfig& out) {
        if (!value.is_object()) return fail("configuration", "an object expected");
        if (value.contains("baud")) {
            int64_t baud = 0;
            if (!integer(value["baud"], "baud", baud)) return false;
            // The lower limit also keeps the baud rate from being zero; MeterLine divides by it to
            // get the time of a byte.
            if (baud < 300 || baud > 4000000) return fail("baud", "300 to 4000000 expected");
            out.baud = static_cast<uint32_t>(baud);
        }
        if (value.contains("pace")) {
            if (!value["pace"].is_boolean()) return fail("pace", "true or false expected");
            out.pace = value["pace"].get<bool>();
        }
        if (value.contains("turnaround_ms") &&
            !integerIn(value["turnaround_ms"], "turnaround_ms", 0, MaxTurnaroundMs, out.turnaroundMs))
            return false;
        if (value.contains("adapter") &&
            (!value["adapter"].is_string() || !parseAdapterSpec(value["adapter"].get<std::string>(), out.adapter)))
            return fail("adapter", "\"LATENCY_MS:PACKET\" or \"ftdi\" expected");
        // Read after "adapter" because the flag lives in the same AdapterConfig; an explicit
        // "echo" then has the last word over what the adapter text set.
        if (value.contains("echo")) {
            if (!value["echo"].is_boolean()) return fail("echo", "true or false expected");
            out.adapter.echo = value["echo"].get<bool>();
        }
        // The list is required but may be empty, which gives a line where no meter answers.
        if (!value.contains("meters") || !value["meters"].is_array())
            return fail("meters", "a list of meters expected");
        for (std::size_t i = 0; i < value["meters"].size(); ++i) {
            MeterConfig meterConfig;
            if (!meter(value["meters"][i], "meters[" + std::to_string(i) + "]", meterConfig))
                return false;
            // MeterLine selects a meter by this number alone, so two meters must not share it.
            // Only meters already accepted are compared, and the message names the later of the
            // two.
            for (const MeterConfig& other : out.meters)
                if (other.modemNumber == meterConfig.modemNumber)
                    return fail("meters[" + std::to_string(i) + "]",
                                "modem number " + meterConfig.modemNumber + " used twice");
            out.meters.push_back(std::move(meterConfig));
        }
        return true;
    }
};

}  // namespace

bool parseLineConfig(std::string_view json, LineConfig& config, std::string& error) {
    // The last two arguments turn off exceptions and allow comments in the JSON. Bad text then
    // yields a discarded value, which is tested next.
    Json document = Json::parse(json.begin(), json.end(), nullptr, false, true);
    if (document.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    Reader reader;
    // Filled apart from config, so a failure halfway leaves the caller's configuration as it was.
    LineConfig parsed;
    if (!reader.line(document, parsed)) {
        error = reader.error;
        return false;
    }
    config = std::move(parsed);
    return true;
}

// Reads the whole file and leaves the rest to parseLineConfig. On failure config is unchanged, and
// the error begins with the path.
bool loadLineConfig(const std::string& path, LineConfig& config, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!parseLineConfig(text.str(), config, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Asks the client's own computeScaleFactors for the factors of a default readout, so simulator and
// client cannot drift apart. Channels 0 and 1 are active energy, the others reactive.
double energyPerCount(int channel) {
    MeterReadout scales;
    computeScaleFactors(scales);
    return static_cast<double>(channel < 2 ? scales.activeFactor : scales.reactiveFactor) * 0.0005;
}

// Rounds to the nearest count. With a channel factor of 1 a count is 0.0005 kWh, and 12.5 kWh
// become 25000. The caller keeps the value within maxEnergy.
int64_t rawFromEnergy(double kwh, int channel) {
    return std::llround(kwh / energyPerCount(channel));
}

}  // namespace kvelt
