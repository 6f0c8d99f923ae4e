/*
 * Turns numbers and local times into display text, the numbers through std::to_chars in stack
 * buffers and the times by trimming the text of formatDateTime.
 */
#include "ui/display_formats.h"

#include <charconv>

#include "common/time_codecs.h"

namespace kvelt {

namespace {

std::string formatFixed(double value, int decimals) {
    // The widest fixed text of a double: 309 integer digits, sign, point and decimals.
    char text[330];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                      decimals);
    // A result that does not fit the buffer gives an empty string.
    if (error != std::errc()) return {};
    return std::string(text, end);
}

}  // namespace

std::string formatRatio(double value) { return formatFixed(value, 3); }

std::string formatReading(double value) { return formatFixed(value, 5); }

std::string formatInteger(int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot fail.
    char text[12];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

std::string formatShownDateTime(const BrokenTime& time) {
    DateTimeText text = formatDateTime(time);
    std::string_view shown = text.view();
    constexpr std::size_t LineEndSize = 2;  // LF CR
    // remove_suffix must not take more characters than the view has.
    if (shown.size() >= LineEndSize) shown.remove_suffix(LineEndSize);
    return std::string(shown);
}

}  // namespace kvelt
