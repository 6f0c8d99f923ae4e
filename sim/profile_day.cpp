/*
 * Works out what a meter holds for one day and in which order it sends it. planProfileDay settles
 * the status and slot count first, then fills the slots in time order, and last copies them into
 * lines. The line orders use fixed slot indices, so they rely on the counts of 50 and 46 set with
 * the status. Values come from the configuration or from a hash, so the same arguments give the
 * same day again.
 */
#include "sim/profile_day.h"

#include "sim/civil_date.h"

namespace kvelt {

namespace {

// Scrambles 64 bits with wrapping unsigned arithmetic, so that neighbouring days and slots give
// values that look unrelated.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

bool listed(const std::vector<DaySelector>& days, int32_t dayNumber, int32_t todayNumber) {
    for (const DaySelector& d : days)
        if (resolveDay(d, todayNumber) == dayNumber) return true;
    return false;
}

FourFields blankFields() {
    FourFields four{};
    for (FieldValue& f : four) f.blank = true;
    return four;
}

}  // namespace

FourFields generatedSlot(const ProfileGenerator& generator, int32_t dayNumber, int32_t slot) {
    FourFields four{};
    for (int j = 0; j < 4; ++j) {
        // The channel sits in the low 8 bits and the slot above it, so pairs don't collide: slot
        // 1, channel 2 gives 258.
        uint64_t h = mix(mix(mix(generator.seed) ^ static_cast<uint64_t>(dayNumber)) ^
                         (static_cast<uint64_t>(slot) << 8 | static_cast<uint64_t>(j)));
        int64_t spread = generator.spread[j];
        // The spread is inclusive: base 100 and spread 9 give 100 to 109. A spread of 0 or less
        // gives the base alone, which also keeps the divisor from being zero.
        four[j].raw = generator.base[j] +
                      (spread > 0 ? static_cast<int64_t>(h % static_cast<uint64_t>(spread + 1)) : 0);
    }
    return four;
}

ProfileDay planProfileDay(const MeterConfig& meter, int32_t dayNumber, int32_t todayNumber,
                          int64_t elapsedTodaySec) {
    ProfileDay day;
    int32_t slotCount = 1440 / meter.intervalMin;
    day.statusText = "30";
    // Winter is tested first, so a day in both lists is sent as a winter day.
    if (listed(meter.winterDays, dayNumber, todayNumber)) {
        day.statusText = "32";
        slotCount = 50;
    } else if (listed(meter.summerDays, dayNumber, todayNumber)) {
        day.statusText = "2E";
        slotCount = 46;
    }

    const ProfileDayValues* explicitValues = nullptr;
    // The search runs on after a match, so the last entry for a day wins.
    for (const ProfileDayValues& values : meter.profileDays)
        if (resolveDay(values.day, todayNumber) == dayNumber) explicitValues = &values;

    for (int32_t slot = 0; slot < slotCount; ++slot) {
        // A slot counts once its end is reached: with 30-minute intervals, slot 0 is blank at 1799
        // seconds and filled at 1800. This test comes before the configured values, so those stay
        // blank too until their time; slots past the end of a configured list are generated.
        bool complete = dayNumber < todayNumber ||
                        (dayNumber == todayNumber &&
                         int64_t{slot + 1} * meter.intervalMin * 60 <= elapsedTodaySec);
        if (!complete)
            day.slots.push_back(blankFields());
        else if (explicitValues && slot < static_cast<int32_t>(explicitValues->slots.size()))
            day.slots.push_back(explicitValues->slots[slot]);
        else
            day.slots.push_back(generatedSlot(meter.generator, dayNumber, slot));
    }

    if (day.statusText == "32") {
        for (int32_t slot : {0, 1, 2}) day.lines.push_back(day.slots[slot]);
        for (int32_t slot = 5; slot < 50; ++slot) day.lines.push_back(day.slots[slot]);
        for (int32_t slot : {3, 4}) day.lines.push_back(day.slots[slot]);
    } else if (day.statusText == "2E") {
        for (int32_t slot : {0, 1, 2}) day.lines.push_back(day.slots[slot]);
        day.lines.push_back(blankFields());
        day.lines.push_back(blankFields());
        for (int32_t slot = 3; slot < 46; ++slot) day.lines.push_back(day.slots[slot]);
    } else {
        day.lines = day.slots;
    }
    return day;
}

}  // namespace kvelt
