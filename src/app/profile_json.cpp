/*
 * Converts a load profile to nested JSON, innermost first: channel values into interval rows, rows
 * into days, days into the profile. Finished arrays are moved outward rather than copied.
 */
#include "app/profile_json.h"

#include <cstdio>
#include <cstdlib>

#include "ui/profile_export.h"

namespace kvelt {

nlohmann::json profileJson(const LoadProfile& profile) {
    // Made an array explicitly, so that a profile without days gives [] and not null.
    nlohmann::json days = nlohmann::json::array();
    for (const ProfileDay& day : profile.days) {
        nlohmann::json intervals = nlohmann::json::array();
        for (const ProfileInterval& interval : day.intervals) {
            nlohmann::json row = {{"end", isoLocalTime(interval)}};
            for (int channel = 0; channel < ProfileChannelCount; ++channel) {
                const std::optional<double>& value = interval.values[static_cast<std::size_t>(channel)];
                // Through the export's text, so that a stored float keeps its short form.
                row[profileChannelKey(channel)] =
                    value ? nlohmann::json(std::strtod(
                                formatProfileValue(value, profile.factor).c_str(), nullptr))
                          : nlohmann::json(nullptr);
            }
            intervals.push_back(std::move(row));
        }
        char date[16];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
        days.push_back({{"date", date}, {"intervals", std::move(intervals)}});
    }
    return {{"intervalMin", profile.intervalMin}, {"factor", profile.factor},
            {"days", std::move(days)}};
}

}  // namespace kvelt
