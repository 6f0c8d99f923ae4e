/*
 * Checks the log that a poll writes into a folder named after the day. Starting the log works out
 * that folder, stores it in the shared folders record and writes a header; later appends use the
 * stored folder, so the start has to come first. Texts are held in memory with bare line feeds and
 * reach the disk with CR LF, which the tests compare byte by byte. A settable clock and a fixed
 * time zone make the dates predictable.
 */
#include "files/protocol_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cp1251.h"
#include "support/disk_full_file_ops.h"
#include "file_test_support.h"

namespace kvelt {
namespace {

using test::RecordingMessages;
using test::TempFolder;
using test::readBytes;

std::vector<uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// The poll header as the file holds it.
std::string headerOnDisk(std::string_view dateTime) {
    // In memory the header ends in LF CR. Writing turns each LF into CR LF and leaves the lone CR,
    // hence CR LF CR at the end.
    return "\r\n" + std::string(69, '*') + "\r\n" +
           std::string("     Чтение ЖМТ.Начало сеанса -- "_cp) + std::string(dateTime) + "\r\n\r";
}

class ProtocolLogFile : public ::testing::Test {
protected:
    ProtocolLogFile() { setWorkFolder(settings, folder.path(), messages); }

    std::string protocolPath() const { return folder / "P20240305/Protocol"; }

    // POSIX zone strings count westwards, so "MSK-3" means three hours ahead of UTC.
    test::ScopedTimeZone zone{"MSK-3"};
    TempFolder folder;
    SettingsRecord settings;
    Folders folders;
    LogText logText;
    SettableClock clock{1709618823};  // 2024-03-05 09:07:03 at UTC+3
    PosixFileOps files;
    RecordingMessages messages;
};

TEST_F(ProtocolLogFile, HeaderReachesTheDiskWithTextModeLineEnds) {
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    EXPECT_EQ(std::string(folders.dayFolder.view()), folder / "P20240305");

    std::string expected = headerOnDisk("2024.03.05 09:07:03");
    EXPECT_EQ(readBytes(protocolPath()), bytesOf(expected));
    // LogText keeps the header with the program's own line ends.
    EXPECT_EQ(logText.view().substr(0, 2), "\n*");
    EXPECT_EQ(logText.view().substr(logText.length() - 2), "\n\r");

    // The poll's texts, then a second poll of the same day after them.
    logText.assign("AB\n\r");
    // The second start below must add its header behind this text and not begin the file anew.
    ASSERT_TRUE(appendLogText(folders, logText, files, messages));
    clock.advance(60);
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    std::string second = expected + "AB\r\n\r" + headerOnDisk("2024.03.05 09:08:03");
    EXPECT_EQ(readBytes(protocolPath()), bytesOf(second));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProtocolLogFile, NewDayGoesToANewFolder) {
    clock.set(1709672399);  // 2024-03-05 23:59:59
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    // 61 seconds later it is 00:01:00 on 6 March locally but still 21:01 on 5 March in UTC, so the
    // folder has to follow local time.
    clock.advance(61);
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    EXPECT_TRUE(std::filesystem::exists(folder / "P20240305/Protocol"));
    EXPECT_TRUE(std::filesystem::exists(folder / "P20240306/Protocol"));
}

TEST_F(ProtocolLogFile, EmptyTextStillOpensAndReportsAMissingFolder) {
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    auto before = readBytes(protocolPath());
    logText.clear();
    // With nothing to write the file is still opened, so a folder that has gone is noticed even
    // then, as the second half shows.
    EXPECT_TRUE(appendLogText(folders, logText, files, messages));
    EXPECT_EQ(readBytes(protocolPath()), before);

    folders.dayFolder = PathText(folder / "gone");
    EXPECT_FALSE(appendLogText(folders, logText, files, messages));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], std::string("Не открыт файл "_cp) + folder / "gone/Protocol");
}

TEST_F(ProtocolLogFile, UnwritableFolderFailsStartWithItsPath) {
    setWorkFolder(settings, folder / "missing/deeper", messages);
    EXPECT_FALSE(startProtocolLog(folders, settings, logText, clock, files, messages));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              std::string("Не открыт файл "_cp) + folder / "missing/deeper/P20240305/Protocol");
}

TEST_F(ProtocolLogFile, ShortWriteIsReportedAndKeepsWhatWasWritten) {
    ASSERT_TRUE(startProtocolLog(folders, settings, logText, clock, files, messages));
    auto before = readBytes(protocolPath());
    // On disk the text would be 10 bytes, and the first four are A, B, CR and LF. The log is
    // extended in place, so these stay in the file although the append fails.
    DiskFullFileOps fullDisk(files, 4);
    logText.assign("AB\n\rCD\n\r");
    EXPECT_FALSE(appendLogText(folders, logText, fullDisk, messages));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], std::string("Не записан файл "_cp) + protocolPath());
    before.insert(before.end(), {'A', 'B', '\r', '\n'});
    EXPECT_EQ(readBytes(protocolPath()), before);
}

}  // namespace
}  // namespace kvelt
