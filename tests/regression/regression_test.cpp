// The inputs the fuzz campaign kept (tests/regression/inputs/<target>/), replayed through
// the same checks as the fuzz targets: every reader of meter replies and data files must
// take each of them without a crash, a sanitizer report or a broken promise.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "regression/fuzz_checks.h"
#include "regression/fuzz_support.h"

namespace kvelt::fuzz {
namespace {

namespace fs = std::filesystem;
using Check = std::string (*)(const uint8_t*, std::size_t);

// Built once, at the first call, and returned by reference for the rest of the run. Each key is
// both a folder name under inputs and a test parameter, so the keys and the Values list at the end
// must agree: a name only there makes at() throw, a name only here is not replayed.
const std::map<std::string, Check>& checksByTarget() {
    static const std::map<std::string, Check> checks = {
        {"fuzz_sign_on", checkSignOn},
        {"fuzz_meter_info", checkMeterInfo},
        {"fuzz_energy", checkEnergy},
        {"fuzz_day_energy", checkDayEnergy},
        {"fuzz_clock", checkClock},
        {"fuzz_profile_record", checkProfileRecord},
        {"fuzz_poll_replies", checkPollReplies},
        {"fuzz_settings_file", checkSettingsFile},
        {"fuzz_register_file", checkRegisterFile},
        {"fuzz_exchange_view", checkExchangeView},
    };
    return checks;
}

class FuzzRegression : public ::testing::TestWithParam<std::string> {
protected:
    // Runs before each target's test, so no check starts ahead of fixTimeZone.
    void SetUp() override { fixTimeZone(); }
};

TEST_P(FuzzRegression, EveryKeptInputPasses) {
    fs::path folder = fs::path(KVELT_SOURCE_DIR) / "tests/regression/inputs" / GetParam();
    // Stops here because directory_iterator throws when the folder is missing.
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    Check check = checksByTarget().at(GetParam());
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // istreambuf_iterator hands over raw bytes, white space included, as the binary mode does
        // for line ends. An empty file gives a size of 0.
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string broken = check(bytes.data(), bytes.size());
        // An empty string means the check held. EXPECT lets the remaining inputs run after a
        // failure.
        EXPECT_EQ(broken, "") << entry.path().filename();
        ++replayed;
    }
    // Without this an empty folder would pass unnoticed.
    EXPECT_GT(replayed, 0) << "no input kept for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression,
                         ::testing::Values("fuzz_sign_on", "fuzz_meter_info", "fuzz_energy",
                                           "fuzz_day_energy", "fuzz_clock", "fuzz_profile_record",
                                           "fuzz_poll_replies", "fuzz_settings_file",
                                           "fuzz_register_file", "fuzz_exchange_view"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kvelt::fuzz
