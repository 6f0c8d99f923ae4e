/*
 * Checks how a JSON description of a meter line becomes a LineConfig, and how unusable input is
 * refused. Text goes through parseLineConfig and the example files through loadLineConfig; both
 * return whether they succeeded and explain a refusal in the error string. The tests compare
 * converted values on success, and on refusal look for the offending place in the message. Every
 * parse gets a fresh config and error, so no case can lean on an earlier one.
 */
#include "sim/meter_config.h"

#include <gtest/gtest.h>

#include "sim/civil_date.h"

namespace kvelt {
namespace {

TEST(MeterConfig, TheExampleConfigurationsLoad) {
    // The path starts from the source folder, so the test does not depend on the directory it is
    // run from.
    for (const char* name : {"three-meters.json", "seasons.json", "faults.json"}) {
        LineConfig config;
        std::string error;
        EXPECT_TRUE(loadLineConfig(std::string(KVELT_SOURCE_DIR) + "/sim/examples/" + name,
                                   config, error))
            << name << ": " << error;
        EXPECT_FALSE(config.meters.empty()) << name;
    }
}

// The same JSON form means different things by place. A number in "totals" is an energy to be
// converted to raw units, while a number in a profile slot is already raw. In both, a string is
// hexadecimal, with "0x" optional in totals, and null is a blank field.
TEST(MeterConfig, ReadsValuesInEachOfTheirForms) {
    LineConfig config;
    std::string error;
    ASSERT_TRUE(parseLineConfig(R"({"baud": 19200, "meters": [
        {"modem": 3, "serial": 9, "totals": [1.0, "0x1F", null, "ff"],
         "profile": {"summer_days": ["2026-03-29", 4],
                     "days": [{"day": 0, "slots": [[1, "A", null, -2]]}]}},
        {"modem": "7", "serial": 10}]})",
                                config, error))
        << error;
    EXPECT_EQ(config.baud, 19200u);
    // A number and a one-digit string are both padded to two digits, the form a sign-on uses.
    EXPECT_EQ(config.meters[0].modemNumber, "03");
    EXPECT_EQ(config.meters[1].modemNumber, "07");
    const FourFields& totals = config.meters[0].totals;
    EXPECT_EQ(totals[0].raw, rawFromEnergy(1.0, 0));
    EXPECT_EQ(totals[1].raw, 0x1F);
    EXPECT_TRUE(totals[2].blank);
    EXPECT_EQ(totals[3].raw, 0xFF);
    const DaySelector& fixed = config.meters[0].summerDays[0];
    // A date resolves to itself whatever today is, so 0 will do as today's day number. A plain
    // number counts days back: 20000 - 4 = 19996.
    EXPECT_EQ(resolveDay(fixed, 0), dayNumberOf(CivilDate{2026, 3, 29}));
    EXPECT_EQ(resolveDay(config.meters[0].summerDays[1], 20000), 19996);
    const FourFields& slot = config.meters[0].profileDays[0].slots[0];
    // "A" is hexadecimal 10, and the -2 below keeps its sign.
    EXPECT_EQ(slot[1].raw, 10);
    EXPECT_TRUE(slot[2].blank);
    EXPECT_EQ(slot[3].raw, -2);
    // One kWh on an active channel is 1 / (3926.63 / (32767 × 1800) × 0.0005) raw units.
    EXPECT_NEAR(static_cast<double>(rawFromEnergy(1.0, 0)), 30041333.0, 30.0);
}

// Only a fragment of each message is looked for, so the wording around it may change as long as
// the place or the offending value stays in it.
TEST(MeterConfig, RefusesWhatItCannotUseAndSaysWhere) {
    struct Case {
        const char* json;
        const char* where;
    };
    // In the fourth case "01" and 1 are written differently but are the same modem number after
    // padding, so the second meter is a duplicate.
    const Case cases[] = {
        {"{", "JSON"},
        {R"({"meters": [{"serial": 1}]})", "modem"},
        {R"({"meters": [{"modem": "123", "serial": 1}]})", "meters[0].modem"},
        {R"({"meters": [{"modem": "01", "serial": 1}, {"modem": 1, "serial": 2}]})", "twice"},
        {R"({"meters": [{"modem": "01", "serial": 1, "totals": [1, 2, 3]}]})", "totals"},
        {R"({"meters": [{"modem": "01", "serial": 1, "totals": [1, 2, 3, "XYZ"]}]})", "totals[3]"},
        {R"({"meters": [{"modem": "01", "serial": 1, "interval_min": 0}]})", "interval_min"},
        {R"({"meters": [{"modem": "01", "serial": 1, "faults": [{"kind": "smoke"}]}]})", "smoke"},
        {R"({"meters": [{"modem": "01", "serial": 1, "faults": [{"kind": "nak", "request": "9:9"}]}]})", "9:9"},
        {R"({"meters": [{"modem": "01", "serial": 1, "profile": {"winter_days": ["2026-13-01"]}}]})", "winter_days[0]"},
        {R"({"meters": [{"modem": "01", "serial": 1, "clock_write_reply": "maybe"}]})", "clock_write_reply"},
    };
    for (const Case& c : cases) {
        LineConfig config;
        std::string error;
        EXPECT_FALSE(parseLineConfig(c.json, config, error)) << c.json;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(MeterConfig, ValuesOutsideTheirRangeAreRefusedWithTheValueAndTheRange) {
    // Puts the given members into an otherwise valid meter, so the refusal can only come from
    // them. The text must hold at least one member, because a comma stands before it.
    auto meterWith = [](const std::string& fields) {
        return R"({"meters": [{"modem": "01", "serial": 1, )" + fields + "}]}";
    };
    struct Case {
        std::string json;
        std::string error;
    };
    // The interval has two separate rules: 7 lies within 1 to 240 but does not divide 1440, while
    // 480 divides 1440 but is above 240.
    const Case cases[] = {
        {meterWith(R"("totals": [1e18, 0, 0, 0])"), "meters[0].totals[0]: 1e+18 is out of range, 0 to "},
        {meterWith(R"("totals": [0, 0, -1, 0])"), "meters[0].totals[2]: -1 is out of range, 0 to "},
        {meterWith(R"("day_totals": {"values": [0, 1e300, 0, 0]})"),
         "meters[0].day_totals.values[1]: 1e+300 is out of range, 0 to "},
        {meterWith(R"("clock_offset_s": 2147483647)"),
         "meters[0].clock_offset_s: 2147483647 is out of range, -630720000 to 630720000 expected"},
        {meterWith(R"("clock_write_reply": {"clock_offset_s": -700000000})"),
         "meters[0].clock_write_reply.clock_offset_s: -700000000 is out of range, -630720000 to 630720000 expected"},
        {meterWith(R"("interval_min": 7)"),
         "meters[0].interval_min: 7 does not divide a day, a divisor of 1440 from 1 to 240 expected"},
        {meterWith(R"("interval_min": 480)"), "meters[0].interval_min: 480 is out of range, 1 to 240 expected"},
        {R"({"turnaround_ms": -5, "meters": []})", "turnaround_ms: -5 is out of range, 0 to 60000 expected"},
    };
    for (const Case& c : cases) {
        LineConfig config;
        std::string error;
        EXPECT_FALSE(parseLineConfig(c.json, config, error)) << c.json;
        // Compares only the beginning of the message. The energy cases end at "0 to ", which
        // leaves the upper limit out of the comparison.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.json;
    }

    // The largest total the field holds is taken, and sent as the client reads it back.
    LineConfig config;
    std::string error;
    ASSERT_TRUE(parseLineConfig(meterWith(R"("totals": [3e11, 0, 0, 0], "interval_min": 15,
                                             "clock_offset_s": -630720000)"),
                                config, error))
        << error;
    // One kWh is about 30,041,333 raw units, so 3e11 kWh is about 9.01e18, just under the signed
    // 64-bit limit of 9.22e18. An overflow would show as a negative value. The clock offset in the
    // same text is its lowest allowed value, so the limit itself is accepted.
    EXPECT_GT(config.meters[0].totals[0].raw, 0);
}

}  // namespace
}  // namespace kvelt
