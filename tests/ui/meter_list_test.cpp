/*
 * Drives the meter window through headless controls: typing a serial or modem number, choosing a
 * line of the meter list and removing a meter. A test that needs stored meters writes the register
 * before window.open(), then acts on the controls. Results are compared in three places that can
 * differ: the texts on the controls, the current meter in ws.meter and the entries of
 * ws.meterRegister. Setting one field from code runs that field's own handler, which explains
 * several of the expected values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/cp1251.h"
#include "ui/window_fixture.h"

namespace kvelt::test {
namespace {

using Lines = std::vector<std::string>;

// A display list that has been blanked holds one empty line, which is not the same as a list
// without lines.
const Lines OneEmptyLine{""};

using SerialNumberField = WindowTest;

TEST_F(SerialNumberField, UnknownNumberShowsDefaultsAndIsAddedOnLeavingTheField) {
    storeRegister({meter(55, "12", 2.0f, 3.0f, 4)});
    window.open();
    controls.type(SerialEdit, "123");
    // The fields come in the order KTI, KTU, MK, modem number. The number is already that of the
    // current meter, although the register does not know it yet.
    EXPECT_EQ(meterFields(), (Lines{"1.000", "1.000", "1", ""}));
    EXPECT_EQ(ws.meter.serialNumber, 123);
    EXPECT_EQ(ws.meterRegister.count, 1);  // typing alone adds nothing

    controls.leave(SerialEdit);
    EXPECT_EQ(registerSerials(), (Lines{"55", "123"}));
    const MeterDescription& added = ws.meterRegister.entries[1];
    EXPECT_EQ(added.kti, 1.0f);
    EXPECT_EQ(added.ktu, 1.0f);
    EXPECT_EQ(added.mk, 1);
    EXPECT_EQ(added.modemNumber[0], '\0');
    EXPECT_EQ(controls.lines(MeterList), (Lines{"123", "55"}));
    EXPECT_EQ(controls.selectedLine(MeterList), 0);
    EXPECT_EQ(ws.meter.kti, 1.0f);
    EXPECT_EQ(ws.meter.mk, 1);

    // Leaving it again finds the meter: no second entry, no second line.
    controls.leave(SerialEdit);
    EXPECT_EQ(ws.meterRegister.count, 2);
    EXPECT_EQ(controls.lineCount(MeterList), 2);
}

TEST_F(SerialNumberField, NumberWithLeadingZeroIsListedAsTypedUntilAllMetersAreListed) {
    window.open();
    enter(SerialEdit, "0123");
    // The register keeps a number, so the leading zero is lost there. The list line keeps the
    // typed text until the button fills the list again from the register.
    EXPECT_EQ(registerSerials(), Lines{"123"});
    EXPECT_EQ(controls.lines(MeterList), Lines{"0123"});
    EXPECT_EQ(controls.selectedLine(MeterList), 0);
    controls.click(AllMetersButton);
    EXPECT_EQ(controls.lines(MeterList), Lines{"123"});
}

TEST_F(SerialNumberField, TextWithoutDigitsIsMeterZero) {
    window.open();
    // Text without digits is not refused: it counts as number 0, and leaving the field adds a
    // meter with that number like any other.
    enter(SerialEdit, "abc");
    EXPECT_EQ(registerSerials(), Lines{"0"});
    EXPECT_EQ(ws.meter.serialNumber, 0);
}

// A known meter shows its stored values unchanged; its modem number, set into field 1004,
// runs that field's handler, which leaves KTI and KTU of the current meter at 0.
TEST_F(SerialNumberField, KnownMeterShowsItsValuesAsStored) {
    storeRegister({meter(555, "7", 0.0f, 2.5f, 0)});
    window.open();
    controls.type(SerialEdit, "555");
    // Zeros are shown as they are stored. Choosing the same meter in the list would turn them into
    // ones, see MeterSelection.
    EXPECT_EQ(meterFields(), (Lines{"0.000", "2.500", "0", "7"}));
    EXPECT_STREQ(ws.meter.modemNumber, "7");
    EXPECT_EQ(ws.meter.kti, 0.0f);
    EXPECT_EQ(ws.meter.ktu, 0.0f);
    EXPECT_EQ(ws.meter.mk, 0);
    EXPECT_EQ(controls.selectedLine(MeterList), 0);
    EXPECT_EQ(ws.meterRegister.entries[0].kti, 0.0f);  // nothing stored

    // The meter is found, so leaving the field neither adds an entry nor replaces the stored zero
    // by the default 1.
    controls.leave(SerialEdit);
    EXPECT_EQ(ws.meterRegister.count, 1);
    EXPECT_EQ(ws.meterRegister.entries[0].kti, 0.0f);
}

TEST_F(SerialNumberField, AFullRegisterTakesNoNewMeterListsNothingAndSaysSo) {
    // Fills the register with the serials 1 to Capacity. Capacity has to stay below 999999, or the
    // number typed later would belong to a known meter and the test would check nothing.
    std::vector<MeterDescription> many;
    for (int32_t serial = 1; serial <= MeterRegister::Capacity; ++serial)
        many.push_back(meter(serial));
    storeRegister(many);
    window.open();
    ASSERT_EQ(ws.meterRegister.count, MeterRegister::Capacity);
    enter(SerialEdit, "999999");
    EXPECT_EQ(ws.meterRegister.count, MeterRegister::Capacity);
    EXPECT_EQ(lineOf(MeterList, "999999"), -1);
    EXPECT_EQ(controls.text(KtiEdit), "1.000");
    // The current meter takes the typed number even though the register had no room for it, so the
    // two disagree from here on.
    EXPECT_EQ(ws.meter.serialNumber, 999999);
    EXPECT_EQ(controls.messages(),
              std::vector<std::string>{std::string(RegisterFullText)});
}

using ModemNumberField = WindowTest;

TEST_F(ModemNumberField, AThirdCharacterIsCutOff) {
    storeRegister({meter(555, "1")});
    window.open();
    // With the meter selected, a change of the modem number goes into its register entry as well
    // as into the current meter, and both get the shortened text.
    controls.chooseLine(MeterList, 0);
    controls.type(ModemEdit, "123");
    EXPECT_EQ(controls.text(ModemEdit), "12");
    EXPECT_STREQ(ws.meter.modemNumber, "12");
    EXPECT_EQ(modemNumberText(ws.meterRegister.entries[0]), "12");
    // What stays is the first two characters.
    controls.type(ModemEdit, "1x2y");
    EXPECT_EQ(controls.text(ModemEdit), "1x");
}

// Passes the notifications on to the window and counts those of field 1004.
class CountingEvents : public ControlEvents {
public:
    explicit CountingEvents(ControlEvents& window) : window_(window) {}
    void clicked(ControlId id) override { window_.clicked(id); }
    // When the window's handler sets the shortened text back, the controls report that change here
    // too, so one long paste is counted twice.
    void textChanged(ControlId id) override {
        if (id == ModemEdit) ++modemTextChanges;
        window_.textChanged(id);
    }
    void focusLost(ControlId id) override { window_.focusLost(id); }
    void selectionChanged(ControlId id) override { window_.selectionChanged(id); }
    void doubleClicked(ControlId id) override { window_.doubleClicked(id); }
    int modemTextChanges = 0;

private:
    // Not owned: the window has to outlive this object.
    ControlEvents& window_;
};

TEST_F(ModemNumberField, ALongPasteIsCutToTwoCharactersInOneStep) {
    storeRegister({meter(555, "1")});
    window.open();
    controls.chooseLine(MeterList, 0);
    CountingEvents counting(window);
    controls.setEvents(&counting);
    // The text is "47" followed by nines, so length 3 gives "479". A handler that dropped one
    // character per change would need 7998 further changes for 8000 characters; the count of 2
    // below rules that out.
    for (std::size_t length : {3u, 8000u, 32767u}) {
        counting.modemTextChanges = 0;
        std::string pasted = "47" + std::string(length - 2, '9');
        controls.type(ModemEdit, pasted);
        EXPECT_EQ(controls.text(ModemEdit), "47") << length;
        // The paste itself, and the text set back.
        EXPECT_EQ(counting.modemTextChanges, 2) << length;
        EXPECT_STREQ(ws.meter.modemNumber, "47");
        EXPECT_EQ(modemNumberText(ws.meterRegister.entries[0]), "47");
        EXPECT_EQ(controls.lines(MeterClockList), OneEmptyLine);
    }
}

TEST_F(ModemNumberField, ChangingItForASelectedMeterStoresItAndBlanksTheResults) {
    storeRegister({meter(555, "01", 2.0f, 3.0f, 5)});
    window.open();
    controls.chooseLine(MeterList, 0);
    // What a poll and a view leave behind.
    for (ControlId list : {ActiveImportedList, ProtocolList, MeterNumberList}) {
        // Opening leaves one empty line in these lists. It is cleared first so that "x" is the
        // only line and a list that was not blanked shows up below.
        controls.clearList(list);
        controls.addLine(list, "x");
    }
    // A second line makes sure that blanking removes the old lines and does not just overwrite the
    // first.
    controls.addLine(ProtocolList, "y");
    controls.addLine(ExchangeFileList, "N555.431");
    controls.setText(ViewKtiEdit, "2.000");
    controls.setText(DepthEdit, "0");
    // Set directly in the current meter, as no control does it here; the handler must bring both
    // values back to 0.
    ws.meter.readings[0] = 12.5;
    ws.meter.kti = 2.0f;

    controls.type(ModemEdit, "42");
    EXPECT_EQ(modemNumberText(ws.meterRegister.entries[0]), "42");
    EXPECT_STREQ(ws.meter.modemNumber, "42");
    EXPECT_EQ(ws.meter.serialNumber, 555);
    for (ControlId list : {ActiveImportedList, ProtocolList, MeterNumberList})
        EXPECT_EQ(controls.lines(list), OneEmptyLine) << list;
    // Unlike the display lists, the list of exchange files ends up with no line at all, and the
    // depth goes back to 30 instead of being emptied.
    EXPECT_EQ(controls.lineCount(ExchangeFileList), 0);
    EXPECT_EQ(controls.text(ViewKtiEdit), "");
    EXPECT_EQ(controls.text(DepthEdit), "30");
    EXPECT_EQ(ws.meter.readings[0], 0.0);
    EXPECT_EQ(ws.meter.kti, 0.0f);
    EXPECT_EQ(ws.meter.mk, 5);  // MK keeps its value
}

TEST_F(ModemNumberField, AMeterNotInTheRegisterChangesNoEntry) {
    storeRegister({meter(555, "01")});
    window.open();
    // The number is only typed and the field is not left, so 777 is not added. The modem number
    // then finds no entry to go into, and that of meter 555 must stay "01".
    controls.type(SerialEdit, "777");
    controls.type(ModemEdit, "33");
    EXPECT_EQ(ws.meter.serialNumber, 777);
    EXPECT_EQ(modemNumberText(ws.meterRegister.entries[0]), "01");
}

using MeterSelection = WindowTest;

TEST_F(MeterSelection, ShowsTheMeterAndStoresOneForZeroRatios) {
    MeterDescription stored = meter(555, "07", 0.0f, 0.0f, 0);
    stored.lastReadTime = 1057050300;  // 2003-07-01 09:05:00 UTC
    stored.clockDeviationSec = -14;
    // Meter 12 comes first so that the chosen meter is entry 1; a handler that took the first
    // entry would show the modem number "03".
    storeRegister({meter(12, "03"), stored});
    // Fixes the time zone, so that the last-read time below does not depend on the machine that
    // runs the test.
    ScopedTimeZone utc("UTC");
    window.open();
    controls.chooseLine(MeterList, controls.lineCount(MeterList) - 1);  // "555"

    EXPECT_EQ(controls.text(SerialEdit), "555");
    EXPECT_EQ(meterFields(), (Lines{"1.000", "1.000", "1", "07"}));
    // Choosing a line writes to the register: the stored zeros become ones in the entry itself,
    // not only in the fields.
    const MeterDescription& entry = ws.meterRegister.entries[1];
    EXPECT_EQ(entry.kti, 1.0f);
    EXPECT_EQ(entry.ktu, 1.0f);
    EXPECT_EQ(entry.mk, 1);
    EXPECT_EQ(controls.lines(LastReadList), Lines{"2003.07.01 09:05:00"});
    EXPECT_EQ(controls.lines(ClockDeviationList), Lines{"-14"});
    EXPECT_EQ(ws.meter.serialNumber, 555);
    EXPECT_STREQ(ws.meter.modemNumber, "07");
    // The nested modem-number handler leaves the ratios of the current meter at 0.
    EXPECT_EQ(ws.meter.kti, 0.0f);
    EXPECT_EQ(ws.meter.ktu, 0.0f);
}

TEST_F(MeterSelection, NeverReadMeterShowsNoLastReadLine) {
    storeRegister({meter(555, "07")});
    window.open();
    controls.chooseLine(MeterList, 0);
    // Without a last read there is no time to show and the list stays without lines, while the
    // clock deviation is still listed as 0.
    EXPECT_EQ(controls.lineCount(LastReadList), 0);
    EXPECT_EQ(controls.lines(ClockDeviationList), Lines{"0"});
}

TEST_F(MeterSelection, NoSelectedLineIsReported) {
    storeRegister({meter(555)});
    window.open();
    // Reports a change of selection while no line is selected. The message depends on the list
    // having lines, as the second half shows.
    controls.chooseLine(MeterList, -1);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не выбран серийный номер"_cp)});
    // An empty list says nothing.
    controls.clearList(MeterList);
    controls.forgetMessages();
    controls.chooseLine(MeterList, -1);
    EXPECT_TRUE(controls.messages().empty());
}

TEST_F(MeterSelection, ALineOfAnEmptyRegisterShowsRatiosOfOne) {
    window.open();
    // The line is put in by hand because an empty register lists none. The ratios then read "1"
    // and not "1.000" as they do for a meter from the register.
    controls.addLine(MeterList, "321");
    controls.chooseLine(MeterList, 0);
    EXPECT_EQ(controls.text(SerialEdit), "321");
    EXPECT_EQ(meterFields(), (Lines{"1", "1", "1", ""}));
    EXPECT_EQ(ws.meterRegister.count, 0);
}

using MeterRemoval = WindowTest;

struct RemovalCase {
    const char* name;
    int selectLine;   // -1: none
    bool answerYes;
    Lines listAfter;
    Lines registerAfter;
    // True if all five entry fields are empty after the click, false if all five still hold text.
    bool fieldsBlanked;
    Lines messages;
    Lines questions;
};

TEST_F(MeterRemoval, IsGuardedByTheSelectionAndTheQuestion) {
    const std::string noSerial(std::string("Не выбран серийный номер"_cp));
    const std::string question(std::string("Удалить описание счетчика с серийным номером "_cp) +
                               "20");
    const RemovalCase cases[] = {
        {"no selection", -1, true, {"10", "20", "30"}, {"10", "20", "30"}, false, {noSerial}, {}},
        {"answer No", 1, false, {"10", "20", "30"}, {"10", "20", "30"}, false, {}, {question}},
        {"answer Yes", 1, true, {"10", "30"}, {"10", "30"}, true, {}, {question}},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew for each case, since a removal changes the register. Meter 20 needs a modem
        // number: with an empty one its field would look blanked in the cases that expect it to be
        // kept.
        storeRegister({meter(10), meter(20, "05"), meter(30)});
        window.open();
        controls.type(SerialEdit, "20");
        // Typing the number filled the fields; this sets the selection the case asks for. With -1
        // the fields still show meter 20, yet the click only reports the missing selection and
        // asks nothing.
        controls.selectLine(MeterList, c.selectLine);
        controls.forgetMessages();
        controls.setYesNoAnswer(c.answerYes);

        controls.click(RemoveButton);
        EXPECT_EQ(controls.lines(MeterList), c.listAfter);
        EXPECT_EQ(registerSerials(), c.registerAfter);
        EXPECT_EQ(controls.messages(), c.messages);
        EXPECT_EQ(controls.questions(), c.questions);
        for (ControlId field : {SerialEdit, ModemEdit, KtiEdit, KtuEdit, MkEdit})
            EXPECT_EQ(controls.text(field).empty(), c.fieldsBlanked) << field;
    }
}

TEST_F(MeterRemoval, WithAnEmptyListOnlyBlanksTheFields) {
    window.open();
    controls.type(SerialEdit, "77");
    controls.type(ModemEdit, "5");
    // With no lines in the list the click needs neither a selection nor an answer: it blanks the
    // fields at once, without the message that a filled list would bring.
    controls.click(RemoveButton);
    for (ControlId field : {SerialEdit, ModemEdit, KtiEdit, KtuEdit, MkEdit})
        EXPECT_EQ(controls.text(field), "") << field;
    EXPECT_TRUE(controls.messages().empty());
    EXPECT_TRUE(controls.questions().empty());
}

}  // namespace
}  // namespace kvelt::test
