#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "support/test_times.h"
#include "ui/line_fixture.h"

namespace kvelt::test {

// A zone whose summer time begins on 2026-03-29 at 02:00 (+03 to +04) and ends on 2026-03-31
// at 03:00 (+04 to +03), so that one short read holds both clock changes.
inline constexpr const char* TwoChangesZone = "XST-3XDT,J88/2,J90/3";

// Meter 555: 46 half-hours on 03-29, 50 on 03-31; on 03-30 the first slot is blank and the
// second has a blank exported-active field. Its clock reads 2026-04-01 10:07:03, so that
// day's slots from 10:00 on are blank too.
inline constexpr std::string_view SeasonsMeter = R"({"meters": [{
    "modem": "07", "serial": 555, "version": "V1.0.7",
    "profile": {"summer_days": ["2026-03-29"], "winter_days": ["2026-03-31"],
                "days": [{"day": "2026-03-30", "slots": [null, [1500, null, 2000, 7]]}]}}]})";

// The UTC offset of the zone at a moment, worked out from its two change moments.
inline int offsetHoursAt(int32_t moment) {
    bool summer = moment >= utcSeconds(2026, 3, 28, 23) && moment < utcSeconds(2026, 3, 30, 23);
    return summer ? 4 : 3;
}

// A moment as local time in that zone, ISO 8601 with its offset.
inline std::string isoText(int32_t moment) {
    int hours = offsetHoursAt(moment);
    std::time_t shifted = moment + hours * 3600;
    std::tm t{};
    gmtime_r(&shifted, &t);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
    return std::string(text) + "+0" + std::to_string(hours) + ":00";
}

// The days of the file as the meter sent them, with the UTC moments of their local midnights.
struct SeasonsDay {
    int month, day, records;
    int32_t midnight;
};
inline std::vector<SeasonsDay> seasonsDays() {
    return {{3, 29, 46, utcSeconds(2026, 3, 28, 21)},
            {3, 30, 48, utcSeconds(2026, 3, 29, 20)},
            {3, 31, 50, utcSeconds(2026, 3, 30, 20)},
            {4, 1, 48, utcSeconds(2026, 3, 31, 21)}};
}

// Meter 555 read four days deep over both clock changes, its exchange file then shown by
// "Просмотр", so that the ExchangeImage holds it as the viewer leaves it.
class SeasonsFileTest : public LineWindowTest {
protected:
    ScopedTimeZone changes{TwoChangesZone};

    // Reads meter 555 (KTI 2, KTU 3) four days deep and views the file it left.
    std::vector<uint8_t> readAndView() {
        clock.set(localSeconds(2026, 4, 1, 10, 7, 3));
        storeRegister({meter(555, "7", 2.0f, 3.0f)});
        startLine(SeasonsMeter);
        openWindow();
        enter(SerialEdit, "555");
        controls.type(ModemEdit, "7");
        enter(DepthEdit, "3");
        controls.click(ReadButton);
        std::string folder = dataFolder + "/P20260401";
        std::vector<std::string> names = namesIn(folder);
        EXPECT_EQ(names.size(), 2u) << "the exchange file and the protocol";
        for (const std::string& name : names)
            if (name.starts_with("N")) viewedFile = folder + "/" + name;
        controls.setFileAnswer(viewedFile);
        controls.click(ViewButton);
        EXPECT_EQ(controls.lineCount(ExchangeFileList), 1) << "the view accepted the file";
        return readBytes(viewedFile);
    }

    std::string viewedFile;
};

}  // namespace kvelt::test
