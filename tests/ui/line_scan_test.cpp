// The line scan end to end: the window's handlers on headless controls, the real serial
// port and a virtual meter line, or a line where nothing answers.

#include <gtest/gtest.h>

#include "common/cp1251.h"
#include "sim/line_log.h"
#include "ui/line_fixture.h"

namespace kvelt::test {
namespace {

class LineScan : public LineWindowTest {
protected:
    void clickScan() {
        controls.click(ScanButton);
        EXPECT_FALSE(ws.link.open) << "the link is closed at the end of every scan";
    }

    const MeterDescription* entry(int32_t serial) const {
        return findBySerial(ws.meterRegister, serial);
    }
};

// The whole line is probed: each of the 97 numbers without a meter costs six sign-on reads
// of about 140 ms, so this one test takes about a minute and a half.
TEST_F(LineScan, FullLineWithMetersAt03And12EntersListsAndShowsThemSortedAsText) {
    startLine(R"({"meters": [{"modem": "03", "serial": 555}, {"modem": "12", "serial": 1234}]})");
    openWindow();
    clickScan();

    EXPECT_TRUE(controls.messages().empty());
    ASSERT_EQ(registerSerials(), (std::vector<std::string>{"555", "1234"}));
    EXPECT_EQ(modemNumberText(*entry(555)), "03");
    EXPECT_EQ(modemNumberText(*entry(1234)), "12");
    for (int32_t serial : {555, 1234}) {
        EXPECT_EQ(entry(serial)->kti, 1.0f);
        EXPECT_EQ(entry(serial)->ktu, 1.0f);
        EXPECT_EQ(entry(serial)->mk, 1);
    }
    EXPECT_EQ(controls.lines(MeterList), (std::vector<std::string>{"1234", "555"}));
    EXPECT_EQ(controls.selectedLine(MeterList), 0);
    EXPECT_EQ(controls.focusedControl(), MeterList);
    EXPECT_EQ(controls.text(MeterCountEdit), "2");
    EXPECT_EQ(ws.meter.serialNumber, 1234);
    EXPECT_EQ(controls.text(SerialEdit), "1234");
    EXPECT_EQ(controls.text(ModemEdit), "12");
    EXPECT_EQ(controls.text(KtiEdit), "1.000");
    EXPECT_EQ(controls.text(KtuEdit), "1.000");
    EXPECT_EQ(controls.text(MkEdit), "1");
    EXPECT_FALSE(controls.isEnabled(ProgressBar));
    // The outcome says the same as the window shows.
    const ScanOutcome& scan = window.lastScan();
    ASSERT_EQ(scan.found.size(), 2u);
    EXPECT_EQ(scan.found[0].serialNumber, 1234);
    EXPECT_EQ(scan.found[0].modemNumber, 12);
    EXPECT_EQ(scan.found[1].serialNumber, 555);
    EXPECT_EQ(scan.listedCount, 2);
    ASSERT_TRUE(scan.firstMeter.has_value());
    EXPECT_EQ(scan.firstMeter->serialNumber, 1234);
    EXPECT_FALSE(scan.registerFull);
    // Every number was probed, each meter with sign-on, identity and break only.
    EXPECT_EQ(line->log().countRequests(RequestKind::Identity), 2);
    EXPECT_EQ(line->log().countRequests(RequestKind::Totals), 0);
    EXPECT_NE(line->log().bytes().back().bytes.find("/?99\r"), std::string::npos);
    EXPECT_FALSE(exists(pathOf("kvelt.ini"))) << "the scan does not write the settings";
}

// Known meters at 01 to 04, a full register and a new meter at 05: probing stops there.
TEST_F(LineScan, AFullRegisterStopsTheProbingAndListsTheMetersFoundSoFar) {
    startLine(R"({"meters": [{"modem": "01", "serial": 101}, {"modem": "02", "serial": 102},
                  {"modem": "03", "serial": 103}, {"modem": "04", "serial": 104},
                  {"modem": "05", "serial": 999}, {"modem": "06", "serial": 998}]})");
    std::vector<MeterDescription> entries;
    entries.push_back(meter(101, "", 0.0f, 1.0f, 0));  // ratios never set
    entries.push_back(meter(102, "77", 2.5f, 4.0f, 3));
    entries.push_back(meter(103, "03"));
    entries.push_back(meter(104, "04"));
    for (int32_t serial = 10000; entries.size() < 3000; ++serial) entries.push_back(meter(serial));
    storeRegister(entries);
    openWindow();
    clickScan();

    EXPECT_EQ(controls.messages(),
              std::vector<std::string>{std::string("Превышено максимальное число приборов (3000)"_cp)});
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "06"), 0);
    EXPECT_EQ(entry(999), nullptr);
    EXPECT_EQ(ws.meterRegister.count, 3000);
    EXPECT_EQ(controls.lines(MeterList), (std::vector<std::string>{"101", "102", "103", "104"}));
    EXPECT_EQ(controls.text(MeterCountEdit), "4");
    EXPECT_TRUE(window.lastScan().registerFull);
    EXPECT_EQ(window.lastScan().found.size(), 4u);

    // A known meter at a new modem number keeps its entry and ratios.
    EXPECT_EQ(modemNumberText(*entry(102)), "02");
    EXPECT_EQ(entry(102)->kti, 2.5f);
    EXPECT_EQ(entry(102)->mk, 3);

    // The meter shown first gets its zero ratios filled, in the fields and the register.
    EXPECT_EQ(controls.text(SerialEdit), "101");
    EXPECT_EQ(controls.text(ModemEdit), "01");
    EXPECT_EQ(controls.text(KtiEdit), "1.000");
    EXPECT_EQ(controls.text(MkEdit), "1");
    EXPECT_EQ(entry(101)->kti, 1.0f);
    EXPECT_EQ(entry(101)->mk, 1);
}

// Lines where nothing answers: a port whose reads come back empty at once.
class SilentLineScan : public LineScan {
protected:
    SilentPort silent;
    void SetUp() override {
        LineScan::SetUp();
        ws.link.port = &silent;
    }
};

TEST_F(SilentLineScan, NoMeterWithKnownMetersEmptiesTheListAndSaysSo) {
    storeRegister({meter(555, "03")});
    openWindow();
    controls.setText(MeterCountEdit, "7");
    clickScan();

    EXPECT_EQ(controls.messages(),
              std::vector<std::string>{std::string("Отсутствуют на линии ЖМТ"_cp)});
    EXPECT_EQ(controls.lineCount(MeterList), 0);
    EXPECT_EQ(controls.focusedControl(), MeterList);  // given to the list, empty or not
    EXPECT_EQ(controls.text(MeterCountEdit), "0");
    EXPECT_EQ(silent.writes, 99 * 6) << "six sign-ons at every number, nothing else";
    EXPECT_EQ(silent.closes, 1);
}

TEST_F(SilentLineScan, NoMeterAndAnEmptyRegisterSaysNothing) {
    openWindow();
    controls.setText(MeterCountEdit, "7");
    clickScan();

    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(controls.lineCount(MeterList), 0);
    EXPECT_EQ(controls.focusedControl(), std::nullopt);
    EXPECT_EQ(controls.text(MeterCountEdit), "7");
    EXPECT_EQ(silent.closes, 1);
    EXPECT_TRUE(window.lastScan().probed());
    EXPECT_EQ(window.lastScan().listedCount, std::nullopt);
}

struct MissingChoice {
    const char* name;
    ControlId combo;
    std::string_view message;
};

class ScanWithoutChoice : public SilentLineScan,
                          public ::testing::WithParamInterface<MissingChoice> {};

TEST_P(ScanWithoutChoice, ShowsItsMessageAndLeavesThePortClosed) {
    const MissingChoice& c = GetParam();
    storeRegister({meter(555, "03")});
    openWindow();
    controls.setSelectedIndex(c.combo, -1);
    clickScan();

    EXPECT_EQ(controls.messages(), std::vector<std::string>{std::string(c.message)});
    EXPECT_EQ(silent.opens, 0);
    EXPECT_EQ(controls.lines(MeterList), std::vector<std::string>{"555"});
}

INSTANTIATE_TEST_SUITE_P(
    Combos, ScanWithoutChoice,
    ::testing::Values(MissingChoice{"Port", PortCombo, "Укажите номер порта"_cp},
                      MissingChoice{"Speed", SpeedCombo, "Укажите скорость обмена"_cp}),
    [](const ::testing::TestParamInfo<MissingChoice>& info) { return info.param.name; });

}  // namespace
}  // namespace kvelt::test
