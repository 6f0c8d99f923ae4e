/*
 * Turns typed text into numbers without throwing or reporting errors. Both readers cut the text at
 * a zero byte, step over blanks and one sign, and read what follows; the sign is applied only at
 * the end.
 */
#include "common/number_readers.h"

#include <charconv>
#include <cstddef>

namespace kvelt {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips blanks and one sign; returns the position of the first digit candidate.
std::size_t skipBlanksAndSign(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

std::string_view untilZero(std::string_view text) {
    std::size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

int32_t readInteger(std::string_view text) {
    text = untilZero(text);
    bool negative = false;
    std::size_t i = skipBlanksAndSign(text, negative);
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at 2147483648 keeps a long digit string from overflowing 64 bits and
        // still lets a minus sign reach INT32_MIN: "-99999999999" gives -2147483648, while without
        // the sign the result is cut to 2147483647 below.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

double readDecimal(std::string_view text) {
    text = untilZero(text);
    bool negative = false;
    std::size_t start = skipBlanksAndSign(text, negative);
    std::size_t i = start;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted, so ".5" and "5." are numbers and "." is 0.
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        // For "12e+" i stays at the "e", so the value is 12.
        if (e < text.size() && isDigit(text[e])) {
            i = e;
            while (i < text.size() && isDigit(text[i])) ++i;
        }
    }
    double value = 0.0;
    std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    return negative ? -value : value;
}

}  // namespace kvelt
