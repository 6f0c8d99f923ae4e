/*
 * Checks the settings file, a fixed record of 112 bytes, and the rules for the values in it. The
 * fixture points the folders at a temporary one, and the tests write file images by hand, load
 * them, save them and compare bytes. Loading falls back to defaults when the file is missing,
 * short or held, and brings values into range. The later tests need no file: they cover the choice
 * of the work folder, which is stored in code page 1251, and the limits applied to typed text,
 * which differ from those at loading.
 */
#include "files/settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/cp1251.h"
#include "support/disk_full_file_ops.h"
#include "file_test_support.h"

namespace kvelt {
namespace {

using test::RecordingMessages;
using test::TempFolder;
using test::readBytes;
using test::writeBytes;

class SettingsFile : public ::testing::Test {
protected:
    // Start and settings folder are the same here. The 50 ms wait keeps the test with a held file
    // short.
    SettingsFile() {
        folders.startFolder = PathText(folder.path());
        folders.settingsFolder = PathText(folder.path());
        settingsFile.heldFileWaitMs = 50;
    }

    std::string iniPath() const { return folder / "kvelt.ini"; }

    // A file image with the given integer fields (in file order) and work folder.
    static std::vector<uint8_t> image(const std::vector<int32_t>& fields, std::string_view work) {
        // Eight integers of four bytes fill bytes 0 to 31 and the work folder has the 80 bytes
        // from 32 to 111. A text of all 80 leaves no room for a zero byte.
        std::vector<uint8_t> bytes(112, 0);
        for (std::size_t i = 0; i < fields.size(); ++i)
            for (int b = 0; b < 4; ++b)
                bytes[i * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(fields[i]) >> (8 * b));
        std::memcpy(bytes.data() + 32, work.data(), work.size());
        return bytes;
    }

    TempFolder folder;
    Folders folders;
    PosixFileOps files;
    RecordingMessages messages;
    SettingsRecord record;
    SettingsFileState settingsFile;
};

TEST_F(SettingsFile, SavedRecordHasTheExactBytesAndLoadsBack) {
    record.reservedA = -7;
    record.correctionAllowed = 0;
    record.minCorrectionSec = 3;
    record.maxCorrectionSec = 600;
    record.reservedB = 0x01020304;
    record.depthDays = 45;
    record.portIndex = 3;
    record.speedIndex = 2;
    std::strcpy(record.workFolder, "D:\\Meters");

    EXPECT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::Saved);
    // The reserved fields are written as they stand, and the bytes after the folder text are zero.
    EXPECT_EQ(readBytes(iniPath()), image({-7, 0, 3, 600, 0x01020304, 45, 3, 2}, "D:\\Meters"));

    SettingsRecord loaded;
    loadSettings(loaded, settingsFile, folders, files, messages);
    // The whole record is compared, so the reserved fields and the unused end of the folder text
    // must survive the round trip too.
    EXPECT_EQ(std::memcmp(&loaded, &record, sizeof record), 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(test::namesIn(folder.path()), (std::vector<std::string>{".kvelt.ini.lock", "kvelt.ini"}));
}

TEST_F(SettingsFile, DefaultsWithoutAFileAndAfterAShortOne) {
    // A value that is not the default, to show that loading without a file resets the record
    // instead of leaving it alone.
    record.depthDays = 7;
    loadSettings(record, settingsFile, folders, files, messages);
    EXPECT_EQ(record.correctionAllowed, 1);
    EXPECT_EQ(record.minCorrectionSec, 5);
    EXPECT_EQ(record.maxCorrectionSec, 1200);
    EXPECT_EQ(record.depthDays, 30);
    EXPECT_EQ(record.portIndex, 0);
    EXPECT_EQ(record.speedIndex, 1);
    EXPECT_EQ(workFolderText(record), "");

    std::vector<uint8_t> shortFile = image({0, 0, 3, 600, 0, 10, 2, 0}, "X");
    // One byte short of a record. Such a file is removed without a message and none of its values
    // are taken: depth is 30, not 10.
    shortFile.resize(111);
    writeBytes(iniPath(), shortFile);
    loadSettings(record, settingsFile, folders, files, messages);
    EXPECT_FALSE(test::exists(iniPath()));
    EXPECT_EQ(record.depthDays, 30);
    EXPECT_EQ(record.portIndex, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFile, LongerFileLoadsItsFirst112BytesAndIsShortenedBySave) {
    std::vector<uint8_t> bytes = image({0, 1, 4, 900, 1, 12, 2, 0}, "/data/meters");
    // 38 extra bytes that must neither reach the record nor survive the save, which leaves exactly
    // 112.
    bytes.resize(150, 0xEE);
    writeBytes(iniPath(), bytes);

    loadSettings(record, settingsFile, folders, files, messages);
    EXPECT_EQ(record.depthDays, 12);
    EXPECT_EQ(record.maxCorrectionSec, 900);
    EXPECT_EQ(workFolderText(record), "/data/meters");

    EXPECT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::Saved);
    EXPECT_EQ(readBytes(iniPath()), image({0, 1, 4, 900, 1, 12, 2, 0}, "/data/meters"));
}

TEST_F(SettingsFile, StartupLimits) {
    struct Case {
        int32_t depth, minimum, maximum;
        int32_t depthAfter, minimumAfter, maximumAfter;
    };
    // A depth of 0 or above 45 becomes 30, but -1 passes. A minimum below 2 becomes 2. A maximum
    // above 1200 becomes 1200, while a negative one is left as it is.
    const Case cases[] = {
        {0, 1, 1201, 30, 2, 1200},   {46, 30, 1200, 30, 30, 1200},
        {45, 2, -5, 45, 2, -5},      {-1, -100, 5000, -1, 2, 1200},
    };
    for (const Case& c : cases) {
        writeBytes(iniPath(), image({0, 1, c.minimum, c.maximum, 1, c.depth, 0, 1}, ""));
        loadSettings(record, settingsFile, folders, files, messages);
        EXPECT_EQ(record.depthDays, c.depthAfter) << c.depth;
        EXPECT_EQ(record.minCorrectionSec, c.minimumAfter) << c.minimum;
        EXPECT_EQ(record.maxCorrectionSec, c.maximumAfter) << c.maximum;
    }
}

TEST_F(SettingsFile, HeldFileIsNotOpenedAndStaysAsItWas) {
    std::vector<uint8_t> bytes = image({0, 0, 3, 600, 1, 12, 2, 0}, "");
    writeBytes(iniPath(), bytes);
    FileOps::Handle holder = files.openExistingFile(iniPath().c_str());
    ASSERT_NE(holder, FileOps::NoFile);

    loadSettings(record, settingsFile, folders, files, messages);
    // The default and not the stored 12, since the load gave up on the held file.
    EXPECT_EQ(record.depthDays, 30);
    // A run that did read the file, saving while another program holds it past the wait.
    SettingsFileState readable;
    readable.heldFileWaitMs = 50;
    EXPECT_EQ(saveSettings(record, readable, folders, files, messages), SaveResult::NotOpened);
    EXPECT_TRUE(readable.saveFailed);
    files.closeFile(holder);

    // The same message twice, once from the load and once from the save.
    const std::vector<std::string> expected(2, std::string("Не открыт kvelt.ini"_cp));
    EXPECT_EQ(messages.shown, expected);
    EXPECT_EQ(readBytes(iniPath()), bytes);
}

TEST_F(SettingsFile, SaveIntoAMissingFolderIsNotOpened) {
    // The save does not create a missing folder; it reports the file as not opened.
    folders.settingsFolder = PathText(folder / "missing");
    EXPECT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::NotOpened);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Не открыт kvelt.ini"_cp);
}

TEST_F(SettingsFile, ShortWriteKeepsThePreviousFileAndLeavesNoTemporary) {
    std::vector<uint8_t> previous = image({0, 1, 4, 900, 1, 12, 2, 0}, "old");
    writeBytes(iniPath(), previous);
    // One byte less than a record needs, so the write fails at its very end.
    DiskFullFileOps fullDisk(files, 111);

    record.depthDays = 20;
    EXPECT_EQ(saveSettings(record, settingsFile, folders, fullDisk, messages), SaveResult::ShortWrite);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Не записан файл *.ini\n"_cp);
    EXPECT_EQ(readBytes(iniPath()), previous);
    EXPECT_EQ(test::namesIn(folder.path()), (std::vector<std::string>{".kvelt.ini.lock", "kvelt.ini"}));

    fullDisk.setFreeBytes(112);
    EXPECT_EQ(saveSettings(record, settingsFile, folders, fullDisk, messages), SaveResult::Saved);
    // Depth is the sixth integer and starts at byte 5 * 4 = 20; that its value here is also 20 is
    // a coincidence.
    EXPECT_EQ(readBytes(iniPath())[20], 20);
}

TEST_F(SettingsFile, StoredWorkFolderWithoutZeroByteIsCutTo79Characters) {
    // All 80 bytes are letters, so the load has to put a zero into the last one; without it,
    // reading the text would run past the field.
    std::vector<uint8_t> bytes = image({0, 1, 5, 1200, 1, 30, 0, 1}, std::string(80, 'w'));
    writeBytes(iniPath(), bytes);
    loadSettings(record, settingsFile, folders, files, messages);
    EXPECT_EQ(workFolderText(record), std::string(79, 'w'));
    EXPECT_EQ(record.workFolder[79], '\0');
}

TEST(WorkFolderChoice, PathsBeyond79CharactersAreRefusedAndReported) {
    SettingsRecord record;
    RecordingMessages messages;
    EXPECT_TRUE(setWorkFolder(record, std::string(79, 'a'), messages));
    EXPECT_EQ(workFolderText(record), std::string(79, 'a'));
    EXPECT_TRUE(messages.shown.empty());

    // 80 characters with the slash, one too many beside the closing zero. The path is refused
    // whole, not cut, and the previous folder stays.
    std::string tooLong = "/" + std::string(79, 'b');
    EXPECT_FALSE(setWorkFolder(record, tooLong, messages));
    EXPECT_EQ(workFolderText(record), std::string(79, 'a'));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find(tooLong), std::string::npos);

    // A short path after a long one must not show the rest of the old text behind it.
    EXPECT_TRUE(setWorkFolder(record, "/m", messages));
    EXPECT_EQ(workFolderText(record), "/m");
}

TEST(WorkFolderChoice, TheFieldHoldsCodePage1251AndCountsItsBytes) {
    SettingsRecord record;
    RecordingMessages messages;
    // 79 Cyrillic letters are 158 bytes of UTF-8 but 79 stored bytes: they fit.
    std::string cyrillic;
    for (int i = 0; i < 79; ++i) cyrillic += "ё";
    ASSERT_TRUE(setWorkFolder(record, cyrillic, messages));
    // The letter is the two bytes D1 91 in UTF-8 and the single byte B8 in the code page. The
    // limit applies to the stored form.
    EXPECT_EQ(workFolderText(record), std::string(79, '\xB8'));
    EXPECT_TRUE(messages.shown.empty());
    Folders folders;
    // The path for use on disk is converted back to UTF-8, while workFolderText gives the stored
    // bytes.
    EXPECT_EQ(std::string(workFolderPath(record, folders).view()), cyrillic);

    ASSERT_TRUE(setWorkFolder(record, "/home/op/Счётчики ТП-1", messages));
    EXPECT_EQ(workFolderText(record), "/home/op/\xD1\xF7\xB8\xF2\xF7\xE8\xEA\xE8 \xD2\xCF-1");

    // A character the code page lacks, or bytes that are no UTF-8: refused, the folder stays.
    for (std::string_view refused : {std::string_view("/home/op/漢字"), std::string_view("/x\xFF")}) {
        messages.shown.clear();
        EXPECT_FALSE(setWorkFolder(record, refused, messages)) << refused;
        EXPECT_EQ(std::string(workFolderPath(record, folders).view()), "/home/op/Счётчики ТП-1");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_NE(messages.shown[0].find("1251"), std::string::npos);
    }
}

TEST(WorkFolderChoice, NoWorkFolderMeansTheStartFolder) {
    SettingsRecord record;
    Folders folders;
    // The record's own folder is empty, so the start folder is used as it is, with no conversion.
    folders.startFolder = PathText("/home/op/Счётчики");
    EXPECT_EQ(std::string(workFolderPath(record, folders).view()), "/home/op/Счётчики");
}

TEST(SettingsLimits, ReadCommandBringsFieldsIntoRange) {
    struct Case {
        std::string_view minText, maxText, depthText;
        int32_t minimum, maximum, depth;
        std::string_view minShown, maxShown, depthShown;  // "" = not replaced
    };
    // Typed depths follow other rules than stored ones: empty or 0 keeps the record's 17, while -3
    // and 46 become 45. Text such as " 4x" is read up to the first character that is no digit,
    // giving 4. A maximum of -20 is accepted.
    const Case cases[] = {
        {"3", "600", "10", 3, 600, 10, "", "", ""},
        {"", "", "", 5, 1200, 17, "5", "1200", "17"},
        {"1", "3000", "-3", 2, 1200, 45, "2", "1200", "45"},
        {"30", "-20", "0", 5, -20, 17, "5", "", "17"},
        {" 4x", "1200", "46", 4, 1200, 45, "", "", "45"},
    };
    for (const Case& c : cases) {
        SettingsRecord record;
        // Neither the default of 30 nor the limit of 45, so a depth that was kept can be told from
        // one that was replaced.
        record.depthDays = 17;
        auto shown = applySettingsLimits(record, {true, c.minText, c.maxText, c.depthText});
        EXPECT_EQ(record.correctionAllowed, 1);
        EXPECT_EQ(record.minCorrectionSec, c.minimum) << c.minText;
        EXPECT_EQ(record.maxCorrectionSec, c.maximum) << c.maxText;
        EXPECT_EQ(record.depthDays, c.depth) << c.depthText;
        // A replacement text is returned just for the fields whose typed value was not taken, so
        // the caller can tell which ones to show anew.
        EXPECT_EQ(shown.minCorrection.replaced, !c.minShown.empty()) << c.minText;
        EXPECT_EQ(shown.minCorrection.view(), c.minShown) << c.minText;
        EXPECT_EQ(shown.maxCorrection.view(), c.maxShown) << c.maxText;
        EXPECT_EQ(shown.depth.view(), c.depthShown) << c.depthText;
    }
    SettingsRecord record;
    applySettingsLimits(record, {false, "3", "3", "3"});
    EXPECT_EQ(record.correctionAllowed, 0);
}

}  // namespace
}  // namespace kvelt
