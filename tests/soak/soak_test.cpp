// A short soak of the read command in the suite: a few dozen polls with faults that cost
// no long time-outs; ./benchmark soak runs the long one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "soak/soak_campaign.h"

namespace kvelt::soak {
namespace {

TEST(ShortSoak, EveryPollEndsAsItsFaultSaysWithFilesIntactAndTheLinkClosed) {
    SoakOptions options;
    options.polls = 24;
    options.seed = 20261215;
    options.depth = 1;
    options.diskFullPercent = 25;
    options.cheapOnly = true;
    // A folder of its own, so that suites running side by side never share it.
    std::string folder = (std::filesystem::temp_directory_path() / "kvelt-short-soak.XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    options.folder = folder;
    SoakReport report = runSoak(options);
    for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(report.allGood()) << report.summaryLine();
    EXPECT_GT(report.exchangeFilesChecked, 0);
    std::filesystem::remove_all(options.folder);
}

// The length rule on hand-made files: the checker the soak relies on must refuse what is
// not whole.
TEST(ExchangeFileWhole, AcceptsTheRuleAndRefusesCutsAndBadHeaders) {
    std::vector<uint8_t> file(27 + 7 + 2 * 16 + 39 + 39, 0);
    const uint8_t stamp[7] = {0x20, 0x26, 0x12, 0x15, 0x10, 0x20, 0x30};
    const uint8_t day[7] = {0x20, 0x26, 0x12, 0x14, 0, 0, 0};
    std::copy(stamp, stamp + 7, file.begin());
    file[11] = 0x07;
    file[24] = 30;
    file[25] = 1;
    std::copy(day, day + 7, file.begin() + 27);
    std::copy(stamp, stamp + 7, file.end() - 78);
    std::copy(stamp, stamp + 7, file.end() - 39);
    std::string reason;
    EXPECT_TRUE(exchangeFileWhole(file, reason)) << reason;

    std::vector<uint8_t> cut(file.begin(), file.end() - 5);
    EXPECT_FALSE(exchangeFileWhole(cut, reason));
    std::vector<uint8_t> noReadings = file;
    noReadings[11] = 0x03;
    EXPECT_FALSE(exchangeFileWhole(noReadings, reason));
    std::vector<uint8_t> daysWithoutProfile = file;
    daysWithoutProfile[11] = 0x06;
    EXPECT_FALSE(exchangeFileWhole(daysWithoutProfile, reason));
    std::vector<uint8_t> badDay = file;
    badDay[27 + 4] = 0x10;  // a day header at 10 o'clock
    EXPECT_FALSE(exchangeFileWhole(badDay, reason));
}

}  // namespace
}  // namespace kvelt::soak
