// The read and the readings archive: every exchange file a read writes is added to the
// archive beside the register, gives back the rows the file gives, and an archive that
// cannot be written leaves the read as it would have been.

#include <gtest/gtest.h>

#include "archive/readings_archive.h"
#include "common/cp1251.h"
#include "ui/archive_history.h"
#include "ui/profile_export.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

TEST_F(SeasonsFileTest, TheArchiveGivesTheFileRowsAcrossBothClockChanges) {
    readAndView();
    const ReadOutcome& read = window.lastRead();
    ASSERT_TRUE(read.archive.archived()) << read.archive.result->detail;
    EXPECT_EQ(read.archive.summary.intervals, 46 + 48 + 50 + 48);
    EXPECT_EQ(read.archive.summary.blankIntervals, 2) << "the slots after the meter's clock are no gaps";

    ReadingsArchive archive;
    ASSERT_TRUE(archive.open(pathOf("kvelt-archive.sqlite")));
    std::vector<ArchivedInterval> rows;
    ASSERT_TRUE(archive.history(555, 20260329, 20260401, rows));
    for (bool withRatios : {false, true}) {
        LoadProfile viewed;
        ASSERT_EQ(readLoadProfile(ws.profile, clock, withRatios, viewed), ProfileReadStatus::Read);
        EXPECT_EQ(formatHistoryCsv(rows, withRatios, ';'), formatProfileCsv(viewed, ';')) << withRatios;
    }

    std::vector<ArchivedDay> days;
    ASSERT_TRUE(archive.days(555, 20260329, 20260401, days));
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ((std::array{days[0].intervalCount, days[1].intervalCount, days[2].intervalCount}),
              (std::array{46, 48, 50}));
    EXPECT_TRUE(days[0].whole());
    EXPECT_EQ(days[1].complete, 46) << "03-30 has two intervals with a blank";
    EXPECT_TRUE(days[2].whole());
}

// A folder where the archive file should be stands for a disk the archive cannot be
// written on: the read, its files and its register entry stay as they are.
TEST_F(SeasonsFileTest, AnArchiveThatCannotBeWrittenLeavesTheReadAsItIs) {
    std::filesystem::create_directory(pathOf("kvelt-archive.sqlite"));
    std::vector<uint8_t> file = readAndView();
    const ReadOutcome& read = window.lastRead();
    EXPECT_TRUE(read.succeeded());
    EXPECT_TRUE(read.exchangeFile.written());
    EXPECT_TRUE(read.archive.failed());
    EXPECT_EQ(read.archive.summary.blankIntervals, 2) << "the blanks are counted all the same";
    EXPECT_GT(file.size(), 1000u);
    const MeterDescription* entry = findBySerial(ws.meterRegister, 555);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->lastReadTime, 0) << "the register records the read";
    EXPECT_TRUE(std::filesystem::is_directory(pathOf("kvelt-archive.sqlite")));
    // The view that followed cleared list 1022: a second read shows the line as it ends.
    controls.click(ReadButton);
    ASSERT_TRUE(window.lastRead().archive.failed());
    std::vector<std::string> protocol = controls.lines(ProtocolList);
    ASSERT_FALSE(protocol.empty());
    EXPECT_NE(protocol.back().find("Не записано в архив"_cp), std::string::npos) << "told as not archived";
}

}  // namespace
}  // namespace kvelt::test
