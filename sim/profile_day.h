#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/meter_config.h"

namespace kvelt {

// One day of a meter's load profile: its status and its slots in time order, and the order
// in which the meter sends them as lines.
//  - status "30": 1440 / interval slots, sent in order;
//  - status "32" (the clock went back, 50 half-hours): slots 0..2, 5..49, then 3 and 4;
//  - status "2E" (the clock went forward, 46 half-hours): 48 lines, of which lines 4 and 5
//    are blank stand-ins for the hour that did not happen; the slots fill the others.
// The seasonal layouts are those of half-hour intervals.
struct ProfileDay {
    std::string statusText;         // "30", "32" or "2E"
    std::vector<FourFields> slots;  // time order
    std::vector<FourFields> lines;  // order on the line
};

// Generated values of one slot (deterministic in seed, day, slot and channel).
FourFields generatedSlot(const ProfileGenerator& generator, int32_t dayNumber, int32_t slot);

// The day dayNumber of the meter whose current date is todayNumber, elapsedTodaySec seconds
// after its midnight. Slots not yet complete by the meter's clock (all of them on a day
// after today) are blank.
ProfileDay planProfileDay(const MeterConfig& meter, int32_t dayNumber, int32_t todayNumber,
                          int64_t elapsedTodaySec);

}  // namespace kvelt
