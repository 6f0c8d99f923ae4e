/*
 * Turns a load profile into CSV text: a header row, then a row per interval, day by day in stored
 * order. formatProfileCsv uses the same header and row functions that a caller can use to build
 * the text piece by piece. The separator must be the same in both calls.
 */
#include "ui/profile_export.h"

#include <charconv>

namespace kvelt {

std::string formatProfileValue(const std::optional<double>& value, double factor) {
    if (!value) return {};
    char text[400];  // the longest fixed text of a double
    // Fixed notation: spreadsheets and readers take 0.00009986241 better than 9.986241e-05.
    constexpr std::chars_format Fixed = std::chars_format::fixed;
    // The factor is not applied here, it only picks the precision: a stored 0.1f held as
    // 0.10000000149011612 comes out as 0.1, while a multiplied value keeps its double digits.
    std::to_chars_result written =
        factor == 1.0 ? std::to_chars(text, text + sizeof text, static_cast<float>(*value), Fixed)
                      : std::to_chars(text, text + sizeof text, *value, Fixed);
    if (written.ec != std::errc()) return "NaN";
    return {text, written.ptr};
}

std::string formatProfileCsvHeader(char separator) {
    std::string csv = "time";
    for (int channel = 0; channel < ProfileChannelCount; ++channel) {
        csv += separator;
        csv += profileChannelKey(channel);
    }
    csv += '\n';
    return csv;
}

void appendProfileCsvRow(std::string& csv, const ProfileInterval& interval, double factor, char separator) {
    csv += isoLocalTime(interval);
    for (const std::optional<double>& value : interval.values) {
        // Written before the value, so a blank slot still keeps its column.
        csv += separator;
        csv += formatProfileValue(value, factor);
    }
    csv += '\n';
}

std::string formatProfileCsv(const LoadProfile& profile, char separator) {
    std::string csv = formatProfileCsvHeader(separator);
    for (const ProfileDay& day : profile.days)
        for (const ProfileInterval& interval : day.intervals) appendProfileCsvRow(csv, interval, profile.factor, separator);
    return csv;
}

}  // namespace kvelt
