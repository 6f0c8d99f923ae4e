/*
 * Drives HeadlessControls from two sides, as the program that sets controls and as the operator
 * who uses them, and checks the stored state and the notifications each side raises. The fixture
 * hooks up a recorder before each test body, and the recorder turns each notification into one
 * line of text, so a single vector comparison covers kind, control and order. Control ids appear
 * in the expected lines as decimal numbers, so renumbering a control breaks those comparisons.
 * Recorded messages, questions and dialog folders are read back from the same object.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/headless_controls.h"

namespace kvelt {
namespace {

using Lines = std::vector<std::string>;

// Records every notification as "kind id".
class RecordingEvents : public ControlEvents {
public:
    void clicked(ControlId id) override { record("clicked", id); }
    void textChanged(ControlId id) override { record("text", id); }
    void focusLost(ControlId id) override { record("left", id); }
    void selectionChanged(ControlId id) override { record("selected", id); }
    void doubleClicked(ControlId id) override { record("double", id); }
    Lines raised;

private:
    void record(const char* kind, ControlId id) {
        // The id is written as its number, so a text change of ModemEdit becomes "text 1004".
        raised.push_back(std::string(kind) + " " + std::to_string(id));
    }
};

class HeadlessControlsTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so its recorded list starts empty and holds what its own
    // calls raised.
    void SetUp() override { controls.setEvents(&events); }
    HeadlessControls controls;
    RecordingEvents events;
};

TEST_F(HeadlessControlsTest, SettingATextRaisesTextChangedAtOnceEvenWhenItStaysTheSame) {
    // The edit is already empty, yet this call must raise the first of the two expected
    // notifications.
    controls.setText(ModemEdit, "");
    controls.setText(ModemEdit, "12");
    EXPECT_EQ(events.raised, (Lines{"text 1004", "text 1004"}));
    EXPECT_EQ(controls.text(ModemEdit), "12");
}

TEST_F(HeadlessControlsTest, WhatTheProgramSetsRaisesNothingElse) {
    controls.addLine(MeterList, "5");
    controls.selectLine(MeterList, 0);
    controls.setChecked(RatiosCheck, true);
    controls.setSelectedIndex(PortCombo, 1);
    controls.setEnabled(DepthEdit, false);
    // Five different setters ran and the list is still empty; setText is the exception, covered by
    // the test above.
    EXPECT_TRUE(events.raised.empty());
    EXPECT_TRUE(controls.isChecked(RatiosCheck));
    EXPECT_FALSE(controls.isEnabled(DepthEdit));
    // MkEdit was not touched, so this also pins down that controls start enabled.
    EXPECT_TRUE(controls.isEnabled(MkEdit));
}

TEST_F(HeadlessControlsTest, TheOperatorsActionsRaiseTheirNotifications) {
    controls.addLine(MeterList, "5");
    controls.type(SerialEdit, "5");
    controls.leave(SerialEdit);
    // Unlike selectLine, chooseLine stands for the operator and does raise a selection change. The
    // double click that follows adds just its own notification, not a second selection.
    controls.chooseLine(MeterList, 0);
    controls.doubleClickLine(MeterList, 0);
    controls.click(ReadButton);
    controls.click(CorrectionCheck);  // a check box toggles before its click is raised
    EXPECT_EQ(events.raised, (Lines{"text 1028", "left 1028", "selected 1023", "double 1023",
                                    "clicked 1002", "clicked 1008"}));
    EXPECT_TRUE(controls.isChecked(CorrectionCheck));
    EXPECT_EQ(controls.selectedLine(MeterList), 0);
}

TEST_F(HeadlessControlsTest, TheMeterListSortsAsTextAndTheSelectionStaysOnItsLine) {
    controls.addLine(MeterList, "9");
    controls.selectLine(MeterList, 0);
    // Text order compares character by character: "0123" comes before "10", "10" before its
    // extension "100", and "9" before "90". The selected "9" thus moves from index 0 to index 3,
    // and the selection must move with it.
    for (const char* line : {"10", "100", "0123", "90"}) controls.addLine(MeterList, line);
    EXPECT_EQ(controls.lines(MeterList), (Lines{"0123", "10", "100", "9", "90"}));
    EXPECT_EQ(controls.line(MeterList, controls.selectedLine(MeterList)), "9");
    controls.selectLine(MeterList, 7);  // outside the list: no selection
    EXPECT_EQ(controls.selectedLine(MeterList), -1);
    // A valid selection is made again so that clearing the list has one to drop.
    controls.selectLine(MeterList, 1);
    controls.clearList(MeterList);
    EXPECT_EQ(controls.selectedLine(MeterList), -1);
    // Asking for a line that is not there gives an empty string.
    EXPECT_EQ(controls.line(MeterList, 0), "");
}

TEST_F(HeadlessControlsTest, OtherListsAndTheComboBoxesKeepTheirOrder) {
    for (const char* line : {"b", "a", "c"}) controls.addLine(ProtocolList, line);
    EXPECT_EQ(controls.lines(ProtocolList), (Lines{"b", "a", "c"}));
    EXPECT_EQ(controls.itemCount(PortCombo), 4);
    EXPECT_EQ(controls.itemText(PortCombo, 3), "COM4");
    EXPECT_EQ(controls.itemText(SpeedCombo, 0), "9600");
    EXPECT_EQ(controls.itemText(SpeedCombo, 2), "115200");
    // The items are there from the start, but none is selected until someone picks one.
    EXPECT_EQ(controls.selectedIndex(SpeedCombo), -1);
    controls.setSelectedIndex(SpeedCombo, 3);  // no such item
    EXPECT_EQ(controls.selectedIndex(SpeedCombo), -1);
}

TEST_F(HeadlessControlsTest, TheProgressBarStaysWithinZeroTo100) {
    // Both start at -1 so that the 0 below proves the call wrote it.
    int low = -1, high = -1;
    controls.progressRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);
    controls.stepProgress(60);
    // 60 + 60 would be 120, and the bar stops at 100.
    controls.stepProgress(60);
    EXPECT_EQ(controls.progressPosition(), 100);
    controls.setProgressPosition(-5);
    EXPECT_EQ(controls.progressPosition(), 0);
}

TEST_F(HeadlessControlsTest, MessagesAndQuestionsAreRecordedAndPassedOn) {
    Lines passed;
    controls.setMessageHandler([&](std::string_view text) { passed.emplace_back(text); });
    controls.showMessage("one");
    // Without a configured answer a question is answered with no.
    EXPECT_FALSE(controls.askYesNo("two?"));
    controls.setYesNoAnswer(true);
    EXPECT_TRUE(controls.askYesNo("three?"));
    EXPECT_EQ(passed, (Lines{"one", "two?", "three?"}));
    // The handler sees messages and questions in one sequence, while the stored lists keep them
    // apart.
    EXPECT_EQ(controls.messages(), Lines{"one"});
    EXPECT_EQ(controls.questions(), (Lines{"two?", "three?"}));
}

TEST_F(HeadlessControlsTest, DialogsGiveTheirConfiguredAnswersOrCancel) {
    // A cancelled dialog must leave the caller's string as it was, which this marker text shows.
    std::string chosen = "untouched";
    EXPECT_FALSE(controls.browseFolder(chosen));
    EXPECT_FALSE(controls.chooseFile("/start", chosen));
    EXPECT_EQ(chosen, "untouched");
    controls.setFolderAnswer("/work");
    controls.setFileAnswer("/work/N1.431");
    EXPECT_TRUE(controls.browseFolder(chosen));
    EXPECT_EQ(chosen, "/work");
    EXPECT_TRUE(controls.chooseFile("/start", chosen));
    EXPECT_EQ(chosen, "/work/N1.431");
    // The start folder is recorded for the cancelled call as well, hence two entries.
    EXPECT_EQ(controls.fileDialogStartFolders(), (Lines{"/start", "/start"}));
    EXPECT_FALSE(controls.closeResult().has_value());
    controls.closeWindow(CloseResult::Cancel);
    EXPECT_EQ(controls.closeResult(), CloseResult::Cancel);
}

}  // namespace
}  // namespace kvelt
