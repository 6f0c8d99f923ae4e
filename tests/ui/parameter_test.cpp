/*
 * Drives the parameter controls of a window and checks what each change does to the shown text,
 * the working state in ws and the settings file. Each suite name is an alias of WindowTest, so the
 * tests share one fixture and differ only in name. A test that needs a register stores it before
 * window.open(), then acts through controls and reads the result back from ws, from the controls
 * or, through settingsOnDisk, from kvelt.ini. Some handlers save at once and others leave the file
 * unwritten; the checks on kvelt.ini pin down which is which.
 */
#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "ui/window_fixture.h"

namespace kvelt::test {
namespace {

using Lines = std::vector<std::string>;

// The settings as kvelt.ini holds them now.
SettingsRecord settingsOnDisk(const std::string& path) {
    // A wrong file size is reported without stopping. At most one record's worth of bytes is then
    // copied into a zeroed buffer, so a short file decodes with zeros at its end and a long one
    // cannot overrun the buffer.
    std::vector<uint8_t> bytes = readBytes(path);
    EXPECT_EQ(bytes.size(), SettingsRecord::FileSize);
    uint8_t record[SettingsRecord::FileSize] = {};
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof record), record);
    return decodeSettings(record);
}

using MeterRatios = WindowTest;

TEST_F(MeterRatios, LeavingAFieldStoresItsValueAndEmptyMeansOne) {
    storeRegister({meter(555, "01", 2.0f, 3.0f, 4)});
    window.open();
    controls.chooseLine(MeterList, 0);
    enter(KtiEdit, "150.5");
    enter(KtuEdit, "");
    // Mk is a whole number and parsing stops at the comma, so "7,5" is stored as 7, neither
    // rounded to 8 nor refused.
    enter(MkEdit, "7,5");
    const MeterDescription& entry = ws.meterRegister.entries[0];
    EXPECT_EQ(entry.kti, 150.5f);
    EXPECT_EQ(entry.ktu, 1.0f);
    EXPECT_EQ(entry.mk, 7);
    EXPECT_EQ(ws.meter.kti, 150.5f);
    EXPECT_EQ(ws.meter.ktu, 1.0f);
    EXPECT_EQ(ws.meter.mk, 7);
    // The field held 150.5 just before, so the 1 expected here shows that emptying it replaces the
    // earlier value instead of keeping it.
    enter(KtiEdit, "");
    EXPECT_EQ(entry.kti, 1.0f);
}

TEST_F(MeterRatios, AMeterNotInTheRegisterChangesOnlyTheCurrentValues) {
    storeRegister({meter(555, "01", 2.0f, 3.0f, 4)});
    window.open();
    // Serial 777 matches no entry, so the ratio typed next has no register entry to go to: entry
    // 555 keeps its 2 and no new entry is added.
    controls.type(SerialEdit, "777");
    enter(KtiEdit, "9");
    EXPECT_EQ(ws.meter.kti, 9.0f);
    EXPECT_EQ(ws.meterRegister.entries[0].kti, 2.0f);
    EXPECT_EQ(ws.meterRegister.count, 1);
}

using ReadingsAreaRatios = WindowTest;

TEST_F(ReadingsAreaRatios, EmptyMeansZeroAndTheRegisterStaysAsItWas) {
    storeRegister({meter(555, "01", 2.0f, 3.0f, 4)});
    window.open();
    controls.chooseLine(MeterList, 0);
    // An empty field here gives 0, whereas the empty KtiEdit of the register area gives 1. The two
    // groups of fields need separate handling of empty text.
    enter(ViewKtiEdit, "");
    enter(ViewKtuEdit, "100");
    enter(ViewMkEdit, "3");
    EXPECT_EQ(ws.meter.kti, 0.0f);
    EXPECT_EQ(ws.meter.ktu, 100.0f);
    EXPECT_EQ(ws.meter.mk, 3);
    // The current ktu is 100 by now while the entry keeps the 3 it was stored with: these fields
    // write to ws.meter and not to the register.
    EXPECT_EQ(ws.meterRegister.entries[0].ktu, 3.0f);
    // Only the first 19 characters count.
    enter(ViewKtuEdit, "0000000000000000001" "5");
    // The two literals join to 20 characters. Cut after 19 they read as 1; taken whole they would
    // read as 15.
    EXPECT_EQ(ws.meter.ktu, 1.0f);
}

using WorkFolderChoice = WindowTest;

TEST_F(WorkFolderChoice, ShowsTheChosenFolderAndSavesItOnlyLater) {
    window.open();
    controls.setFolderAnswer("/srv/meters");
    controls.click(FolderButton);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{"/srv/meters"});
    EXPECT_EQ(workFolderText(ws.settings), "/srv/meters");
    EXPECT_FALSE(exists(pathOf("kvelt.ini")));

    controls.setFolderAnswer(std::nullopt);  // cancelled
    controls.click(FolderButton);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{"/srv/meters"});

    controls.setFolderAnswer("/" + std::string(90, 'a'));  // longer than the record holds
    controls.click(FolderButton);
    // One message in total also shows that the accepted choice and the cancelled one before it
    // raised none.
    EXPECT_EQ(controls.messages().size(), 1u);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{"/srv/meters"});
    EXPECT_EQ(workFolderText(ws.settings), "/srv/meters");
}

using ReadingDepth = WindowTest;

TEST_F(ReadingDepth, ZeroOrEmptyKeepsTheStoredDepthAndMoreThan45Becomes45) {
    window.open();
    struct Case {
        const char* typed;
        const char* shown;
        int32_t depth;
    };
    // The rows run in this order on one open window and build on each other: "0" and "" show 20
    // only because the first row stored 20. In the last row the leading digits give 7, while the
    // field keeps the text as typed.
    const Case cases[] = {
        {"20", "20", 20}, {"0", "20", 20}, {"", "20", 20}, {"50", "45", 45},
        {"-3", "45", 45}, {"7days", "7days", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        enter(DepthEdit, c.typed);
        EXPECT_EQ(controls.text(DepthEdit), c.shown);
        EXPECT_EQ(ws.settings.depthDays, c.depth);
    }
    EXPECT_FALSE(exists(pathOf("kvelt.ini")));
}

using CorrectionLimits = WindowTest;

TEST_F(CorrectionLimits, AreTakenWithoutLimitsAndSavedAtOnce) {
    window.open();
    enter(MaxCorrectionEdit, "3000");
    // 3000 reaches the file unchanged as soon as the field is left, with no read or other save in
    // between.
    EXPECT_EQ(settingsOnDisk(pathOf("kvelt.ini")).maxCorrectionSec, 3000);
    enter(MinCorrectionEdit, "1");
    EXPECT_EQ(settingsOnDisk(pathOf("kvelt.ini")).minCorrectionSec, 1);
    EXPECT_EQ(controls.text(MinCorrectionEdit), "1");

    // The next start brings them back into range.
    WindowController restarted(ws, controls);
    // The second controller works on the same ws and controls, so the checks below read the same
    // fields after its open(): 3000 has become 1200 and 1 has become 2.
    restarted.open();
    EXPECT_EQ(controls.text(MaxCorrectionEdit), "1200");
    EXPECT_EQ(controls.text(MinCorrectionEdit), "2");
}

using CorrectionEnabling = WindowTest;

TEST_F(CorrectionEnabling, UncheckingDisablesTheLimitsAndClearsBothModes) {
    window.open();
    // Synchronisation is switched on first, which sets both boxes; otherwise the later checks that
    // they are cleared would pass without showing anything.
    controls.click(SyncModeCheck);
    ASSERT_TRUE(controls.isChecked(ClockModeCheck));

    controls.click(CorrectionCheck);
    EXPECT_EQ(ws.settings.correctionAllowed, 0);
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_FALSE(controls.isEnabled(id)) << id;
    EXPECT_FALSE(controls.isChecked(ClockModeCheck));
    EXPECT_FALSE(controls.isChecked(SyncModeCheck));
    EXPECT_EQ(settingsOnDisk(pathOf("kvelt.ini")).correctionAllowed, 0);

    controls.click(CorrectionCheck);
    EXPECT_EQ(ws.settings.correctionAllowed, 1);
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_TRUE(controls.isEnabled(id)) << id;
    // Allowing correction again enables the mode boxes but does not bring back the choice made
    // before it was switched off.
    EXPECT_FALSE(controls.isChecked(ClockModeCheck));
    EXPECT_EQ(settingsOnDisk(pathOf("kvelt.ini")).correctionAllowed, 1);
}

TEST_F(CorrectionEnabling, SynchronisationImpliesCorrectionMode) {
    window.open();
    controls.click(SyncModeCheck);
    EXPECT_TRUE(controls.isChecked(ClockModeCheck));
    controls.click(ClockModeCheck);  // unchecked
    EXPECT_FALSE(controls.isChecked(SyncModeCheck));
    controls.click(ClockModeCheck);  // checked alone
    EXPECT_TRUE(controls.isChecked(ClockModeCheck));
    EXPECT_FALSE(controls.isChecked(SyncModeCheck));
    controls.click(SyncModeCheck);
    controls.click(SyncModeCheck);  // unchecking synchronisation keeps correction mode
    EXPECT_TRUE(controls.isChecked(ClockModeCheck));
    // Clicks on the two mode boxes write no settings file, unlike a click on CorrectionCheck,
    // which saves at once.
    EXPECT_FALSE(exists(pathOf("kvelt.ini")));
}

using ReadingsWithRatios = WindowTest;

TEST_F(ReadingsWithRatios, ShowsTheReadingsTimesKtiTimesKtu) {
    window.open();
    ws.meter.kti = 2.0f;
    ws.meter.ktu = 100.0f;
    ws.meter.readings[0] = 1.5;
    ws.meter.readings[1] = 0.0;
    // The product is taken from the full value and rounded afterwards: 123.456789 × 200 gives
    // 24691.35780, while the shown 123.45679 × 200 would give 24691.35800.
    ws.meter.readings[2] = 123.456789;
    ws.meter.readings[3] = 0.00001;

    controls.click(RatiosCheck);  // unchecked: the readings as read
    EXPECT_EQ(ws.meter.withRatios, 0);
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{"1.50000"});
    EXPECT_EQ(controls.lines(ReactiveImportedList), Lines{"123.45679"});

    controls.click(RatiosCheck);  // checked: × 200
    EXPECT_EQ(ws.meter.withRatios, 1);
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{"300.00000"});
    EXPECT_EQ(controls.lines(ActiveExportedList), Lines{"0.00000"});
    EXPECT_EQ(controls.lines(ReactiveImportedList), Lines{"24691.35780"});
    EXPECT_EQ(controls.lines(ReactiveExportedList), Lines{"0.00200"});
}

TEST_F(ReadingsWithRatios, AllZeroReadingsOrNoLineLeaveTheListsAlone) {
    window.open();
    ws.meter.kti = 2.0f;
    ws.meter.ktu = 100.0f;
    controls.click(RatiosCheck);
    // With all readings zero the list keeps its one blank line instead of showing 0.00000, yet the
    // click still updates withRatios.
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{""});
    EXPECT_EQ(ws.meter.withRatios, 0);

    ws.meter.readings[0] = 5.0;
    // The reading is now nonzero, so the missing line alone must keep the handler from adding one.
    controls.clearList(ActiveImportedList);
    controls.click(RatiosCheck);
    EXPECT_EQ(controls.lineCount(ActiveImportedList), 0);
    EXPECT_EQ(ws.meter.withRatios, 1);
}

}  // namespace
}  // namespace kvelt::test
