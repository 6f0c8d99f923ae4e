/*
 * Plays the meter's end of the link in memory. A written frame is recorded and answered at once,
 * and the answer waits in a queue that later reads empty. A scripted reply goes out first, then a
 * queued fault, and otherwise a reply is built from the meter's settings. The meter's clock is
 * held as an offset from the test clock, so a clock write answered from those settings changes the
 * times and completed profile slots of later replies.
 */
#include "tests/poll/scripted_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/frame_trailer.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "support/test_times.h"

namespace kvelt::test {

namespace {

const std::string Stx1(1, static_cast<char>(Stx));
const std::string Etx1(1, static_cast<char>(Etx));
const std::string AckReply = {static_cast<char>(Ack), static_cast<char>(Cr)};
const std::string NakReply = {static_cast<char>(Nak), static_cast<char>(Cr)};

// A negative value is cut to the field's width in two's complement: -1 in 8 digits gives
// "(FFFFFFFF)". Sixteen digits skip the mask, because shifting a 64-bit value by 64 is undefined.
std::string hexField(int64_t raw, int digits) {
    uint64_t bits = static_cast<uint64_t>(raw);
    if (digits < 16) bits &= (uint64_t{1} << (digits * 4)) - 1;
    char text[24];
    std::snprintf(text, sizeof text, "(%0*llX)", digits, static_cast<unsigned long long>(bits));
    return text;
}

std::string dateTimeField(const BrokenTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "(%04d-%02d-%02d,%02d:%02d:%02d)", t.yearSince1900 + 1900,
                  t.month + 1, t.dayOfMonth, t.hour, t.minute, t.second);
    return text;
}

// "(2024-06-20,09:07:03)" or "0:3(2024-06-20,09:07:03)" to a broken-down time.
BrokenTime readDateTime(const std::string& text) {
    std::size_t open = text.find('(');
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::sscanf(text.c_str() + open + 1, "%d-%d-%d,%d:%d:%d", &year, &month, &day, &hour,
                &minute, &second);
    BrokenTime t = kvelt::test::timeOf(year, month, day, hour, minute, second);
    t.isDst = -1;
    return t;
}

}  // namespace

std::string withTrailer(std::string block, bool wrongChecksum) {
    appendChecksumTrailer(block, wrongChecksum);
    return block;
}

std::string commandFrame(std::string_view command) {
    std::string frame = {static_cast<char>(Soh), 'R', static_cast<char>(Stx)};
    frame += command;
    frame += static_cast<char>(Etx);
    // The request's checksum leaves out the SOH that opens it.
    std::string trailer = frame.substr(1);
    // For "1:2" the bytes from R through ETX add up to F4, the two digits ReadPollTest expects
    // before the CR.
    appendChecksumTrailer(trailer);
    return frame.substr(0, 1) + trailer;
}

std::string dateText(const BrokenTime& t) {
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.yearSince1900 + 1900, t.month + 1,
                  t.dayOfMonth);
    return text;
}

long ScriptedMeter::write(const uint8_t* bytes, std::size_t count) {
    std::string request(reinterpret_cast<const char*>(bytes), count);
    requests.push_back(request);
    std::vector<std::string> chunks = answer(request);
    // Assigning, not appending, drops whatever the poll left unread of the previous reply.
    pending_.assign(chunks.begin(), chunks.end());
    return static_cast<long>(count);
}

long ScriptedMeter::read(uint8_t* bytes, std::size_t count) {
    // Zero bytes is how silence looks to the caller.
    if (pending_.empty()) return 0;
    std::string& chunk = pending_.front();
    // One read takes bytes from one chunk at most, so a scripted reply split in two arrives in two
    // parts however large the buffer is.
    std::size_t n = std::min(count, chunk.size());
    std::memcpy(bytes, chunk.data(), n);
    if (n < chunk.size())
        chunk.erase(0, n);
    else
        pending_.pop_front();
    return static_cast<long>(n);
}

namespace {

// Kind and body of a request frame: the body is the text between STX and ETX.
void splitRequest(const std::string& request, std::string& kind, std::string& body) {
    if (request.rfind("/?", 0) == 0) {
        kind = "sign-on";
        // Takes off "/?" and the closing CR: "/?05\r" leaves "05".
        body = request.substr(2, request.size() - 3);
    } else if (request.size() >= 2 && request[1] == 'B') {
        kind = "B";
        body.clear();
    } else {
        std::size_t etx = request.find(static_cast<char>(Etx));
        // The body starts after SOH, R and STX, so a command frame needs at least three bytes
        // here; substr throws on a shorter one.
        body = request.substr(3, etx - 3);
        kind = body.substr(0, 3);
    }
}

}  // namespace

std::vector<std::string> ScriptedMeter::requestSummary() const {
    std::vector<std::string> summary;
    for (const std::string& request : requests) {
        std::string kind, body;
        splitRequest(request, kind, body);
        if (kind == "sign-on")
            summary.push_back("sign-on " + body);
        else if (kind == "B")
            summary.push_back("B");
        else
            summary.push_back(body);
    }
    return summary;
}

// Counts requests as sent, including those met with silence or a fault, so retries show up in the
// number.
int ScriptedMeter::count(std::string_view kind) const {
    int n = 0;
    for (const std::string& request : requests) {
        std::string k, body;
        splitRequest(request, k, body);
        if (k == kind) ++n;
    }
    return n;
}

std::vector<std::string> ScriptedMeter::answer(const std::string& request) {
    std::string kind, body;
    splitRequest(request, kind, body);
    auto script = scripted.find(kind);
    // A scripted reply goes out as it stands and leaves the fault queue untouched. meterReply is
    // not run, so a scripted "0:3" does not move the clock. Once the queue is empty, requests fall
    // through to the faults.
    if (script != scripted.end() && !script->second.empty()) {
        std::vector<std::string> chunks = script->second.front();
        script->second.pop_front();
        return chunks;
    }
    auto fault = faults.find(kind);
    if (fault != faults.end() && !fault->second.empty()) {
        Fault f = fault->second.front();
        fault->second.pop_front();
        if (f == Fault::Silent) return {};
        if (f == Fault::Nak) return {NakReply};
        // Unlike Silent and Nak, a bad checksum still runs the request: a clock write takes effect
        // although its reply is spoilt.
        std::string reply = meterReply(kind, body);
        // The same block with a checksum that does not fit it.
        std::string block = reply.substr(0, reply.size() - 3);
        return {withTrailer(block, true)};
    }
    if (kind == "sign-on" && body != modemNumber) return {};
    std::string reply = meterReply(kind, body);
    if (reply.empty()) return {};
    return {reply};
}

std::string ScriptedMeter::meterReply(const std::string& kind, const std::string& body) {
    // With the computer at 14:47:30, an offset of -100 shows 14:45:50.
    int32_t now = clock_.now() + clockOffsetSec;
    BrokenTime meterTime = clock_.toLocal(now);
    if (kind == "sign-on") return "/" + modemNumber + "\r\n";
    if (kind == "B") return AckReply;
    if (kind == "0:1") {
        std::string block = Stx1 + "(" + std::to_string(serialNumber) + ")(" + version + ")";
        block += blankClock ? "()" : dateTimeField(meterTime);
        block += "(" + std::to_string(intervalMin) + ")()()()()" + Etx1;
        return withTrailer(block);
    }
    if (kind == "1:2") {
        std::string block = Stx1;
        for (int64_t raw : totals) block += hexField(raw, 16);
        return withTrailer(block + Etx1);
    }
    if (kind == "1:3") {
        std::string block = Stx1;
        if (dayTotalsPresent) {
            // The date is that of the meter's own clock, which near midnight can differ from the
            // computer's.
            BrokenTime midnight = meterTime;
            midnight.hour = midnight.minute = midnight.second = 0;
            block += dateTimeField(midnight);
            for (int64_t raw : dayTotals) block += hexField(raw, 16);
        } else {
            block += "(FFFF-FF-FF,FF:FF:FF)()()()()";
        }
        return withTrailer(block + Etx1);
    }
    if (kind == "2:1") {
        std::string date = body.substr(4, 10);
        if (silentDays.count(date)) return {};
        auto nak = nakAfterBytes.find(date);
        if (nak != nakAfterBytes.end())
            return profileDay(date).substr(0, static_cast<std::size_t>(nak->second)) + NakReply;
        return withTrailer(profileDay(date));
    }
    if (kind == "0:3") {
        BrokenTime written = readDateTime(body);
        int32_t writtenTime = clock_.toCalendar(written);
        // The offset changes before the answer is chosen, so the clock is set even when the time
        // sent back is off by clockAnswerErrorSec.
        clockOffsetSec = writtenTime - clock_.now();
        if (clockAnswer == ClockAnswer::Ack) return AckReply;
        return withTrailer(Stx1 + dateTimeField(clock_.toLocal(writtenTime + clockAnswerErrorSec)) +
                           Etx1);
    }
    return {};
}

std::string ScriptedMeter::profileDay(const std::string& date) {
    BrokenTime meterTime = clock_.toLocal(clock_.now() + clockOffsetSec);
    std::string today = dateText(meterTime);
    int32_t elapsed = meterTime.hour * 3600 + meterTime.minute * 60 + meterTime.second;
    int dayOfMonth = std::stoi(date.substr(8, 2));

    std::string status = dayStatus.count(date) ? dayStatus.at(date) : "30";
    // Guards the division below against a zero interval; the "0:1" reply still reports the value
    // as set.
    int interval = intervalMin > 0 ? intervalMin : 30;
    int slots = status == "32" ? 50 : status == "2E" ? 46 : 1440 / interval;
    auto slotFields = [&](int slot) {
        // A slot has values once its end has passed. At 14:47:30, 53250 seconds into the day, slot
        // 28 ends at 52200 and is filled, while slot 29 ends at 54000 and stays blank. Dates
        // compare correctly as text because year, month and day have fixed widths.
        bool complete = date < today ||
                        (date == today && (slot + 1) * interval * 60 <= elapsed);
        std::string fields;
        for (int j = 0; j < 4; ++j)
            fields += complete ? hexField(slotValue(dayOfMonth, slot, j), 8) : "()";
        return fields;
    };
    std::vector<std::string> lines;
    if (status == "32") {
        // The repeated half-hours, slots 3 and 4, go out last: 3 + 45 + 2 = 50 lines, which the
        // poll has to put back in time order.
        for (int s : {0, 1, 2}) lines.push_back(slotFields(s));
        for (int s = 5; s < 50; ++s) lines.push_back(slotFields(s));
        for (int s : {3, 4}) lines.push_back(slotFields(s));
    } else if (status == "2E") {
        for (int s : {0, 1, 2}) lines.push_back(slotFields(s));
        // Two blank lines stand for the skipped hour, so the 46 slots still fill 48 lines and slot
        // 3 comes sixth.
        lines.push_back("()()()()");
        lines.push_back("()()()()");
        for (int s = 3; s < slots; ++s) lines.push_back(slotFields(s));
    } else {
        for (int s = 0; s < slots; ++s) lines.push_back(slotFields(s));
    }

    std::string block;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        block += Stx1;
        if (i == 0) block += "(" + date + "," + status + ") ";
        block += lines[i];
        // The last line has no CR LF; ETX follows its fields directly.
        if (i + 1 == lines.size()) break;
        block += "\r\n";
        // This extra line belongs to no slot, so slot 1 is the third line of the block.
        if (i == 0) block += Stx1 + "(00000000)(00000000)(00000000)(00000000)\r\n";
    }
    return block + Etx1;
}

}  // namespace kvelt::test
