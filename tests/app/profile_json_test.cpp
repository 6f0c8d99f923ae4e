// The load profile as JSON, from a file made on the virtual line over both clock changes.

#include <gtest/gtest.h>

#include "app/profile_json.h"
#include "common/little_endian.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

// Walks the JSON and the raw bytes of the exchange file side by side, so the expected values come
// from the stored floats and not from the LoadProfile that the JSON was made from.
TEST_F(SeasonsFileTest, JsonHoldsTheDaysWithTheirIntervalsAndNullForBlanks) {
    std::vector<uint8_t> file = readAndView();
    LoadProfile profile;
    ASSERT_EQ(readLoadProfile(ws.profile, clock, true, profile), ProfileReadStatus::Read);
    nlohmann::json json = profileJson(profile);
    EXPECT_EQ(json["intervalMin"], 30);
    EXPECT_EQ(json["factor"], 6.0);

    const nlohmann::json& days = json["days"];
    std::vector<SeasonsDay> expected = seasonsDays();
    ASSERT_EQ(days.size(), expected.size());
    std::size_t offset = ExchangeImage::HeaderSize;
    for (std::size_t d = 0; d < days.size(); ++d) {
        char date[16];
        std::snprintf(date, sizeof date, "2026-%02d-%02d", expected[d].month, expected[d].day);
        EXPECT_EQ(days[d]["date"], date);
        const nlohmann::json& intervals = days[d]["intervals"];
        ASSERT_EQ(intervals.size(), static_cast<std::size_t>(expected[d].records)) << date;
        // Steps over the 7 bytes that stand before a day's intervals; each interval then takes 16
        // bytes. The first value looked at is thus at HeaderSize + 7 + 4.
        offset += 7;
        for (std::size_t i = 0; i < intervals.size(); ++i, offset += 16) {
            // An interval is named by its end, so i = 0 gives midnight plus 1800 seconds.
            EXPECT_EQ(intervals[i]["end"], isoText(expected[d].midnight + static_cast<int32_t>(i + 1) * 1800));
            float stored = getFloat(file.data() + offset + 4);
            // A stored -1 marks a blank. It has an exact float form, so comparing with == is
            // sound.
            if (stored == -1.0f) {
                EXPECT_TRUE(intervals[i]["activeExported"].is_null()) << date << " " << i;
            } else {
                EXPECT_EQ(intervals[i]["activeExported"].get<double>(), 6.0 * stored) << date << " " << i;
            }
        }
    }
    EXPECT_TRUE(days[1]["intervals"][0]["activeImported"].is_null()) << "the blank slot of 03-30";
}

}  // namespace
}  // namespace kvelt::test
