/*
 * Checks how many days a batch read asks for when it continues from a meter's last read, and how
 * the read-all command line is parsed. The depth test passes local times, built by one helper,
 * straight to sinceLastDepth. The option tests go through parse, which runs the real parser, and
 * then look at the filled options or at the problem text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch_read.h"
#include "app/cli_options.h"
#include "support/test_times.h"

namespace kvelt {
namespace {

// A local time as calendar seconds, through the same C library conversions the read uses.
int32_t localTime(const Clock& clock, int year, int month, int day, int hour, int minute) {
    BrokenTime time = test::timeOf(year, month, day, hour, minute);
    // Minus one lets the C library decide whether daylight saving applies. A wrong fixed flag
    // could move the time by an hour, and 00:10 would become 23:10 of the day before, changing the
    // day count.
    time.isDst = -1;
    return clock.toCalendar(time);
}

TEST(SinceLastDepth, CalendarDaysFromTheLastReadsDateClampedToOneAndFortyFive) {
    Clock clock;
    // Half past midnight separates calendar days from elapsed time: 23:50 yesterday is only 40
    // minutes ago yet counts as one day, and 23:59 on the 12th is little more than 48 hours ago
    // yet counts as three.
    const int32_t now = localTime(clock, 2026, 12, 15, 0, 30);
    constexpr int32_t SettingsDepth = 31;
    struct Case {
        const char* what;
        int32_t lastRead;
        int32_t depth;
    };
    // A last read of 0 means never read and gives the settings depth. Otherwise the dates are
    // subtracted and the result clamped: today gives 0, raised to 1; 31 October gives exactly 45;
    // 16 September gives 90, cut to 45; tomorrow gives -1, raised to 1.
    const Case cases[] = {
        {"never read", 0, SettingsDepth},
        {"read today, earlier", localTime(clock, 2026, 12, 15, 0, 10), 1},
        {"read late yesterday", localTime(clock, 2026, 12, 14, 23, 50), 1},
        {"read 3 days ago, just before midnight", localTime(clock, 2026, 12, 12, 23, 59), 3},
        {"read 3 days ago, just after midnight", localTime(clock, 2026, 12, 12, 0, 1), 3},
        {"read 45 days ago", localTime(clock, 2026, 10, 31, 12, 0), 45},
        {"read 90 days ago", localTime(clock, 2026, 9, 16, 12, 0), 45},
        {"a clock set back: a read tomorrow", localTime(clock, 2026, 12, 16, 8, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sinceLastDepth(clock, c.lastRead, now, SettingsDepth), c.depth) << c.what;
}

ParseOutcome parse(std::vector<const char*> arguments, CliOptions& options, std::string& problem) {
    // The parser expects the program name as its first argument, as main receives it. The vector
    // is a copy, so the caller's list is unchanged.
    arguments.insert(arguments.begin(), "kvelt-cli");
    return parseCliOptions(static_cast<int>(arguments.size()), arguments.data(), options, problem);
}

TEST(ReadAllOptions, TakesTheBatchOptionsAndTheReadOptionsThatApplyToEveryMeter) {
    CliOptions options;
    std::string problem;
    // The repeated 555 must be kept once, and --retries=3 shows that a value may be joined by an
    // equals sign as well as follow as its own argument.
    ASSERT_EQ(parse({"read-all", "--serials", "555,1234,555", "--since-last", "--retries=3",
                     "--port", "COM2", "--speed", "19200", "--depth", "2", "--min", "5", "--max",
                     "600", "--no-correction", "--no-ratios", "--work-folder", "w", "--json"},
                    options, problem),
              ParseOutcome::Run)
        << problem;
    EXPECT_EQ(options.command, CliOptions::Command::ReadAll);
    EXPECT_EQ(options.serialList, (std::vector<int32_t>{555, 1234}));
    EXPECT_TRUE(options.sinceLast && options.noCorrection && options.noRatios && options.json);
    EXPECT_EQ(options.retryCount, 3);
    EXPECT_EQ(options.port, "COM2");
    EXPECT_EQ(options.depth, "2");
    EXPECT_EQ(options.workFolder, "w");

    // Reuses the options filled above, so it also proves that a parse starts from the defaults:
    // the serial list must be empty again and the retry count back to 1.
    ASSERT_EQ(parse({"read-all"}, options, problem), ParseOutcome::Run);
    EXPECT_TRUE(options.serialList.empty());
    EXPECT_EQ(options.retryCount, 1);
    EXPECT_FALSE(options.sinceLast);
}

TEST(ReadAllOptions, UsageErrors) {
    struct Case {
        std::vector<const char*> arguments;
        const char* problemPart;
    };
    const Case cases[] = {
        {{"read-all", "--serials", "555,,1234"}, "--serials takes serial numbers"},
        {{"read-all", "--serials", "555,x"}, "--serials takes serial numbers"},
        {{"read-all", "--serials", "-5"}, "--serials takes serial numbers"},
        {{"read-all", "--serials", ""}, "--serials takes serial numbers"},
        {{"read-all", "--retries", "-1"}, "--retries must be"},
        {{"read-all", "--retries", "101"}, "--retries must be"},
        {{"read-all", "--retries", "2x"}, "--retries must be"},
        // A meter's own values come from its register entry.
        {{"read-all", "--kti", "2"}, "unknown option '--kti' for read-all"},
        {{"read-all", "--modem", "7"}, "unknown option '--modem' for read-all"},
        {{"read", "--since-last"}, "unknown option '--since-last' for read"},
        {{"read", "--serials", "5"}, "unknown option '--serials' for read"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a problem text left by an earlier case cannot satisfy the
        // search.
        CliOptions options;
        std::string problem;
        EXPECT_EQ(parse(c.arguments, options, problem), ParseOutcome::UsageError) << c.problemPart;
        EXPECT_NE(problem.find(c.problemPart), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace kvelt
