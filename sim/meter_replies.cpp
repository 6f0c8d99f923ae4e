/*
 * Lays out reply texts from configuration, clock and profile values; the functions keep no state
 * and send nothing. Numbers reach a block through hexField, which fourHexFields calls once per
 * channel with the width its caller picks: 16 digits for totals, 8 for profile lines. Dates come
 * in two forms, a BrokenTime through dateTimeField and a CivilDate printed directly, and they
 * count months differently.
 */
#include "sim/meter_replies.h"

#include <cstdio>

#include "link/link_state.h"

namespace kvelt {

namespace {

std::string field(std::string_view inside) {
    std::string text = "(";
    text += inside;
    text += ')';
    return text;
}

// A value field of `digits` hexadecimal digits (two's complement), or a blank field.
std::string hexField(const FieldValue& value, int digits) {
    if (value.blank) return "()";
    char text[24];
    uint64_t raw = static_cast<uint64_t>(value.raw);
    // The mask stops a negative value from widening the field: -1 in 8 digits gives "(FFFFFFFF)",
    // not sixteen F's. With 16 digits the shift would be by 64 bits, which is undefined for a
    // 64-bit type, so the mask is skipped.
    if (digits < 16) raw &= (uint64_t{1} << (digits * 4)) - 1;
    std::snprintf(text, sizeof text, "(%0*llX)", digits, static_cast<unsigned long long>(raw));
    return text;
}

std::string fourHexFields(const FourFields& four, int digits) {
    std::string text;
    for (const FieldValue& value : four) text += hexField(value, digits);
    return text;
}

}  // namespace

std::string signOnReply(std::string_view modemNumber) {
    std::string text = "/";
    text += modemNumber;
    text += "\r\n";
    return text;
}

std::string ackReply() {
    // The braces choose the list constructor and give a string of two characters; parentheses
    // would mean a count and a fill character.
    return {static_cast<char>(Ack), static_cast<char>(Cr)};
}

std::string nakReply() {
    return {static_cast<char>(Nak), static_cast<char>(Cr)};
}

std::string dateTimeField(const BrokenTime& time) {
    char text[64];
    // Years count from 1900 and months from 0, so 124 and 0 print as 2024-01.
    std::snprintf(text, sizeof text, "(%04d-%02d-%02d,%02d:%02d:%02d)",
                  time.yearSince1900 + 1900, time.month + 1, time.dayOfMonth, time.hour,
                  time.minute, time.second);
    return text;
}

std::string identityBlock(const MeterConfig& meter, const BrokenTime* clock) {
    std::string block(1, static_cast<char>(Stx));
    block += field(std::to_string(meter.serialNumber));
    block += field(meter.version);
    block += clock ? dateTimeField(*clock) : "()";
    block += field(std::to_string(meter.intervalMin));
    block += "()()()()";
    block += static_cast<char>(Etx);
    return block;
}

std::string totalsBlock(const FourFields& totals) {
    std::string block(1, static_cast<char>(Stx));
    block += fourHexFields(totals, 16);
    block += static_cast<char>(Etx);
    return block;
}

std::string dayTotalsBlock(bool present, const CivilDate& date, const FourFields& totals) {
    std::string block(1, static_cast<char>(Stx));
    if (present) {
        char text[64];
        // The month of a CivilDate is printed as it stands, without the + 1 that dateTimeField
        // needs.
        std::snprintf(text, sizeof text, "(%04d-%02d-%02d,00:00:00)", date.year, date.month,
                      date.day);
        block += text;
        block += fourHexFields(totals, 16);
    } else {
        block += "(FFFF-FF-FF,FF:FF:FF)()()()()";
    }
    block += static_cast<char>(Etx);
    return block;
}

std::string clockBlock(const BrokenTime& clock) {
    std::string block(1, static_cast<char>(Stx));
    block += dateTimeField(clock);
    block += static_cast<char>(Etx);
    return block;
}

std::string profileDayBlock(const CivilDate& date, const ProfileDay& day, int maxLines) {
    std::size_t lineCount = day.lines.size();
    // The sign is tested before the cast, since a negative limit would turn into a huge unsigned
    // number. If no lines remain, the loop is skipped and the block is a lone ETX.
    if (maxLines >= 0 && static_cast<std::size_t>(maxLines) < lineCount) lineCount = maxLines;

    char header[48];
    std::snprintf(header, sizeof header, "(%04d-%02d-%02d,%s) ", date.year, date.month, date.day,
                  day.statusText.c_str());
    const std::string lineEnd = "\r\n";
    std::string block;
    for (std::size_t i = 0; i < lineCount; ++i) {
        block += static_cast<char>(Stx);
        if (i == 0) block += header;
        block += fourHexFields(day.lines[i], 8);
        // Leaving here puts ETX directly after the last fields. A day of three lines goes out as
        // four STX lines, the passed-over one second; a day cut to one line has no passed-over
        // line.
        if (i + 1 == lineCount) break;
        block += lineEnd;
        if (i == 0) {
            // The line the client passes over after the header line.
            block += static_cast<char>(Stx);
            block += "(00000000)(00000000)(00000000)(00000000)";
            block += lineEnd;
        }
    }
    block += static_cast<char>(Etx);
    return block;
}

}  // namespace kvelt
