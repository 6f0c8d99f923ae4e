/*
 * Checks what the window shows after opening, with and without stored files, and what it leaves on
 * disk when it closes. Files a test needs are stored before window.open(), which reads them. The
 * exit button writes the settings and then closes the window, while closing with Cancel leaves the
 * settings file alone but still saves the register.
 */
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "ui/window_fixture.h"

namespace kvelt::test {
namespace {

using Lines = std::vector<std::string>;
const Lines OneEmptyLine{""};

using Opening = WindowTest;

TEST_F(Opening, FirstStartWithoutFilesShowsTheDefaults) {
    window.open();
    EXPECT_TRUE(controls.isChecked(CorrectionCheck));
    EXPECT_FALSE(controls.isChecked(ClockModeCheck));
    EXPECT_FALSE(controls.isChecked(SyncModeCheck));
    EXPECT_TRUE(controls.isChecked(RatiosCheck));
    EXPECT_EQ(ws.meter.withRatios, 1);
    EXPECT_EQ(controls.text(MinCorrectionEdit), "5");
    EXPECT_EQ(controls.text(MaxCorrectionEdit), "1200");
    EXPECT_EQ(controls.text(DepthEdit), "30");
    // Compares the text of the selected item, so the default holds whatever its place in the list.
    EXPECT_EQ(controls.itemText(PortCombo, controls.selectedIndex(PortCombo)), "COM1");
    EXPECT_EQ(controls.itemText(SpeedCombo, controls.selectedIndex(SpeedCombo)), "19200");
    EXPECT_EQ(controls.lineCount(WorkFolderList), 0);
    EXPECT_EQ(controls.lineCount(MeterList), 0);
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_TRUE(controls.isEnabled(id)) << id;
    // The empty modem number set at opening gave every display list its one empty line.
    for (ControlId list : {MeterNumberList, MeterClockList, ActiveImportedList,
                           ActiveExportedList, ReactiveImportedList, ReactiveExportedList,
                           ProtocolList})
        EXPECT_EQ(controls.lines(list), OneEmptyLine) << list;
    EXPECT_TRUE(controls.messages().empty());
    // Opening alone creates no settings file, even though the defaults are in use.
    EXPECT_FALSE(exists(pathOf("kvelt.ini")));
}

TEST_F(Opening, ShowsTheStoredSettings) {
    SettingsRecord stored;
    stored.correctionAllowed = 0;
    stored.minCorrectionSec = 30;
    stored.maxCorrectionSec = 600;
    stored.depthDays = 45;
    stored.portIndex = 2;
    stored.speedIndex = 2;
    // Copies the 12 characters without the ending null, so the test relies on a new record holding
    // zeros after them.
    std::memcpy(stored.workFolder, "/data/meters", 12);
    storeSettings(stored);
    window.open();

    EXPECT_FALSE(controls.isChecked(CorrectionCheck));
    // With correction not allowed, both limits and both clock modes are locked. The check box
    // itself stays enabled, or correction could not be switched on again.
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_FALSE(controls.isEnabled(id)) << id;
    EXPECT_TRUE(controls.isEnabled(CorrectionCheck));
    EXPECT_EQ(controls.text(MinCorrectionEdit), "30");
    EXPECT_EQ(controls.text(MaxCorrectionEdit), "600");
    EXPECT_EQ(controls.text(DepthEdit), "45");
    EXPECT_EQ(controls.selectedIndex(PortCombo), 2);
    EXPECT_EQ(controls.selectedIndex(SpeedCombo), 2);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{"/data/meters"});
}

TEST_F(Opening, ListsTheRegisterSortedAsText) {
    storeRegister({meter(9), meter(10), meter(100)});
    window.open();
    // Sorted as text, "100" comes before "9". Only the list is sorted; the register keeps the
    // stored order 9, 10, 100.
    EXPECT_EQ(controls.lines(MeterList), (Lines{"10", "100", "9"}));
    EXPECT_EQ(controls.selectedLine(MeterList), -1);
    EXPECT_EQ(registerSerials(), (Lines{"9", "10", "100"}));
}

TEST_F(Opening, CancelAfterChangingTheDepthKeepsTheSettingsFileAndSavesTheRegister) {
    SettingsRecord stored;
    stored.depthDays = 12;
    storeSettings(stored);
    std::vector<uint8_t> settingsBefore = readBytes(pathOf("kvelt.ini"));
    window.open();

    enter(DepthEdit, "20");
    enter(SerialEdit, "555");
    // Leaving the field changes the settings in memory at once. The file must still hold the old
    // bytes after Cancel.
    EXPECT_EQ(ws.settings.depthDays, 20);
    window.close(CloseResult::Cancel);

    EXPECT_EQ(readBytes(pathOf("kvelt.ini")), settingsBefore);
    std::vector<uint8_t> savedRegister = readBytes(pathOf("kvebaza.kvb"));
    ASSERT_EQ(savedRegister.size(), MeterDescription::FileSize);
    // The serial number is stored low byte first: 555 is 43 + 2 * 256, so the first bytes are 43
    // and 2.
    EXPECT_EQ(savedRegister[0] | savedRegister[1] << 8, 555);
}

// The register file is formed from the start folder once: a later change of the current
// folder (a file dialog may make one) does not move it.
TEST_F(Opening, TheRegisterIsSavedToTheStartFolder) {
    window.open();
    enter(SerialEdit, "77");
    TempFolder elsewhere;
    // The folder is changed after opening and before closing, so a register path worked out only
    // at closing would lead to the wrong folder.
    CurrentFolderGuard moved(elsewhere.path());
    window.close(CloseResult::Ok);
    EXPECT_TRUE(exists(pathOf("kvebaza.kvb")));
    EXPECT_FALSE(exists(elsewhere / "kvebaza.kvb"));
}

using Exit = WindowTest;

TEST_F(Exit, SavesTheSettingsAndClosesWithOk) {
    window.open();
    enter(DepthEdit, "14");
    controls.click(ExitButton);
    ASSERT_TRUE(controls.closeResult().has_value());
    EXPECT_EQ(*controls.closeResult(), CloseResult::Ok);
    std::vector<uint8_t> saved = readBytes(pathOf("kvelt.ini"));
    ASSERT_EQ(saved.size(), SettingsRecord::FileSize);
    // The value 14 fits into the low byte, so one byte is enough to check.
    EXPECT_EQ(saved[20], 14);  // depthDays
}

TEST_F(Exit, ClosesAlsoWhenTheSettingsFileCannotBeOpened) {
    storeSettings(SettingsRecord{});
    // Taken only after window.open(), which has to read the file itself.
    window.open();
    // Another program holds the file.
    FileOps::Handle holder = disk.openExistingFile(pathOf("kvelt.ini").c_str());
    ASSERT_NE(holder, FileOps::NoFile);
    controls.click(ExitButton);
    disk.closeFile(holder);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не открыт kvelt.ini"_cp)});
    ASSERT_TRUE(controls.closeResult().has_value());
    // A file that cannot be opened costs only the changed settings: the message appears and the
    // window closes with Ok all the same.
    EXPECT_EQ(*controls.closeResult(), CloseResult::Ok);
}

TEST_F(Exit, StaysOpenWhenTheSettingsFileComesOutShort) {
    window.open();
    // Room for 10 bytes is less than one settings record, so the file opens but the write comes
    // out short. Unlike a file that cannot be opened, this keeps the window open.
    files.setFreeBytes(10);
    controls.click(ExitButton);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не записан файл *.ini\n"_cp)});
    EXPECT_FALSE(controls.closeResult().has_value());
}

}  // namespace
}  // namespace kvelt::test
