// The day's collection file: each run added beside the earlier ones, under the file's lock,
// and a save that fails leaving what the file held.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <tuple>

#include "app/collection_file.h"
#include "app/collection_report.h"
#include "files/file_test_support.h"
#include "support/disk_full_file_ops.h"
#include "files/exchange_profile.h"

namespace kvelt {
namespace {

using test::TempFolder;

// A run of two meters: 1234 read with its exchange file, 4321 silent.
BatchOutcome twoMeterRun(int32_t start, const std::string& exchangeFile) {
    BatchOutcome batch;
    batch.startTime = start;
    // The end lies 95 seconds after the start, so a run begun at 1700000000 ends at 1700000095,
    // the value the first test looks for under "end".
    batch.endTime = start + 95;
    MeterOutcome read;
    read.serial = 1234;
    read.modem = "3";
    read.attempt = 1;
    read.outcome.stop = ReadStop::None;
    read.outcome.daysRead = 2;
    read.outcome.daysLeft = 0;
    read.outcome.exchangeFile = {FileResult{FileResult::Written}, exchangeFile};
    MeterDescription entry;
    entry.serialNumber = 1234;
    // The deviation reaches the collection by way of the register entry. The silent meter below
    // gets no entry, and its clockDeviation is expected to be null.
    entry.clockDeviationSec = -95;
    read.outcome.registerEntry = entry;
    read.blankIntervals = 3;
    MeterOutcome silent;
    silent.serial = 4321;
    silent.modem = "5";
    silent.attempt = 2;
    silent.outcome.stop = ReadStop::None;
    silent.outcome.result = PollResult::NoAnswer;
    silent.status = 1;
    batch.meters = {read, silent};
    // Read, failed and stopped, in the order the first test reads them back. They are set by hand
    // and not counted from the meters, so a change to the list above needs a change here too.
    batch.totals = {1, 1, 0};
    return batch;
}

class CollectionFile : public ::testing::Test {
protected:
    // Reads the file's raw text without loadCollection, so that a test can compare what is on disk
    // before and after a save.
    std::string text() const { return test::readText(std::string(path.view())); }

    TempFolder folder;
    PosixFileOps files;
    // The expected times are made with this same clock through isoLocalTime, so the tests spell
    // out no local time themselves.
    SettableClock clock{1700000000};
    // Built from folder, which therefore has to stay declared above it: members are initialised in
    // the order of their declaration.
    PathText path{folder / "collection.json"};
};

TEST_F(CollectionFile, ARunKeepsEachMetersResultAndASecondRunOfTheDayIsAddedBesideIt) {
    const std::string exchange = folder / "N1234000001.001";
    // No collection file exists yet, so this first add also has to create it.
    ASSERT_TRUE(addCollectionRun(collectionRun(twoMeterRun(1700000000, exchange), clock), path, files).written());

    std::optional<nlohmann::ordered_json> runs = loadCollection(path, files);
    ASSERT_TRUE(runs.has_value()) << text();
    ASSERT_EQ(runs->size(), 1u);
    const nlohmann::ordered_json run = (*runs)[0];  // a copy: runs is loaded again below
    EXPECT_EQ(run["start"], isoLocalTime(clock, 1700000000));
    EXPECT_EQ(run["end"], isoLocalTime(clock, 1700000095));
    EXPECT_EQ(std::tuple(run["read"], run["failed"], run["stopped"]), std::tuple(1, 1, 0));
    // ordered_json compares objects with their keys in order, so this pins the order of the keys
    // as well as their values. The path is pasted into the JSON text as it is, which works as long
    // as it holds no quote or backslash.
    EXPECT_EQ(run["meters"][0], nlohmann::ordered_json::parse(R"({"serial": 1234, "modem": "3", "attempts": 1,
        "succeeded": true, "result": "Success", "daysRead": 2, "daysLeft": 0, "clockDeviation": -95,
        "blankIntervals": 3, "exchangeFile": ")" + exchange + R"("})"));
    // What a meter that did not answer could not give is null and not 0, so that it can't be taken
    // for a reading of nought.
    EXPECT_EQ(run["meters"][1], nlohmann::ordered_json::parse(R"({"serial": 4321, "modem": "5", "attempts": 2,
        "succeeded": false, "result": "NoAnswer", "daysRead": null, "daysLeft": null, "clockDeviation": null,
        "blankIntervals": null, "exchangeFile": null})"));

    // A later run of the same day goes after it; the first stays as it was.
    ASSERT_TRUE(addCollectionRun(collectionRun(twoMeterRun(1700003600, exchange), clock), path, files).written());
    runs = loadCollection(path, files);
    ASSERT_TRUE(runs.has_value());
    ASSERT_EQ(runs->size(), 2u);
    // Compared with the copy taken before the second add, which shows that adding rewrote nothing
    // in the earlier run.
    EXPECT_EQ((*runs)[0], run);
    EXPECT_EQ((*runs)[1]["start"], isoLocalTime(clock, 1700003600));

    // The table: the meters that failed first, each group in the order of the runs.
    std::ostringstream table;
    printCollection(table, *runs, false);
    std::vector<std::string> rows;
    std::istringstream in(table.str());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    // One heading and two runs of two meters: 1 + 2 * 2 = 5 rows. The checks below index up to
    // rows[4], hence the ASSERT.
    ASSERT_EQ(rows.size(), 5u) << table.str();
    EXPECT_EQ(rows[0], "run start\tserial\tmodem\tresult\tattempts\tdays read\tdays left\tclock deviation\t"
                       "blank intervals\texchange file");
    // Nulls of the JSON are printed as "-". Both rows of 4321 come before those of 1234, although
    // 1234 stands first in each run.
    EXPECT_EQ(rows[1], isoLocalTime(clock, 1700000000) + "\t4321\t5\tNoAnswer\t2\t-\t-\t-\t-\t-");
    EXPECT_TRUE(rows[2].starts_with(isoLocalTime(clock, 1700003600) + "\t4321\t")) << rows[2];
    EXPECT_EQ(rows[3], isoLocalTime(clock, 1700000000) + "\t1234\t3\tSuccess\t1\t2\t0\t-95\t3\t" + exchange);
    EXPECT_TRUE(rows[4].starts_with(isoLocalTime(clock, 1700003600) + "\t1234\t")) << rows[4];
}

TEST_F(CollectionFile, ASaveThatFailsLeavesTheEarlierRunsAndSaysSo) {
    ASSERT_TRUE(addCollectionRun(collectionRun(twoMeterRun(1700000000, "x"), clock), path, files).written());
    const std::string before = text();

    // Lets 100 bytes through and cuts the writes after that. Two runs take more than this, so the
    // save breaks off part of the way.
    DiskFullFileOps full(files, 100);
    FileOutcome saved = addCollectionRun(collectionRun(twoMeterRun(1700003600, "x"), clock), path, full);
    EXPECT_TRUE(saved.failed());
    EXPECT_EQ(saved.path, path.view());
    EXPECT_EQ(text(), before);

    // A day folder that is missing takes no file either.
    PathText nowhere(folder / "P20231114/none/collection.json");
    // An empty object will do for the run, as the open fails before its content could matter.
    EXPECT_EQ(addCollectionRun(nlohmann::ordered_json::object(), nowhere, files).result->status, FileResult::NotOpened);
    EXPECT_FALSE(loadCollection(nowhere, files).has_value());
}

TEST_F(CollectionFile, AFileThatHoldsNoRunsIsStartedAnew) {
    // An empty file, text that is not JSON, "runs" that is no array, and JSON whose top level is
    // no object: four ways of holding no runs.
    for (const char* content : {"", "{not json", R"({"runs": 5})", "[1, 2]"}) {
        SCOPED_TRACE(content);
        // strlen leaves out the closing zero, so the first content makes a file of 0 bytes.
        test::writeBytes(std::string(path.view()), {content, content + std::strlen(content)});
        EXPECT_FALSE(loadCollection(path, files).has_value());
        ASSERT_TRUE(addCollectionRun(collectionRun(twoMeterRun(1700000000, "x"), clock), path, files).written());
        std::optional<nlohmann::ordered_json> runs = loadCollection(path, files);
        ASSERT_TRUE(runs.has_value());
        // One run and not two: nothing of the content written above, nor of the round before, is
        // carried over.
        EXPECT_EQ(runs->size(), 1u);
    }
}

}  // namespace
}  // namespace kvelt
