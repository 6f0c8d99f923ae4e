// The read command end to end: the window's handlers on headless controls, the real serial
// port and a virtual meter line on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/cp1251.h"
#include "common/little_endian.h"
#include "common/time_codecs.h"
#include "sim/line_log.h"
#include "sim/tcp_bridge.h"
#include "ui/display_formats.h"
#include "ui/line_fixture.h"

namespace kvelt::test {
namespace {

// The meter runs 95 seconds behind the computer. With the computer at 10:07:03, its clock reads
// 10:05:28, the time expected in the window and in the exchange file.
constexpr std::string_view OneMeter = R"({"meters": [{
    "modem": "07", "serial": 555, "version": "V1.0.7", "clock_offset_s": -95,
    "totals": [1523.40625, 2.5, 300.125, 0.5]}]})";

// Builds a line with the same meter and a single fault. Both arguments are pasted into the JSON as
// they are, so they must not contain quotes or backslashes.
std::string withFault(std::string_view request, std::string_view kind) {
    return R"({"meters": [{"modem": "07", "serial": 555, "clock_offset_s": -95,
        "faults": [{"request": ")" + std::string(request) + R"(", "kind": ")" +
           std::string(kind) + R"("}]}]})";
}

// Holds the steps that the read tests share. They run in a fixed order: start the line, store the
// register if one is wanted, open the window, fill in the fields, click read. The checks then
// compare the controls, the register, the protocol log and the exchange files.
class ReadCommand : public LineWindowTest {
protected:
    // The register knows meter 555 with a clock deviation from an earlier poll.
    void storeKnownMeter() {
        // The deviation of 42 matches none of the offsets used on the virtual lines, so finding 42
        // after a read proves that the entry was not touched.
        MeterDescription entry = meter(555, "7");
        entry.clockDeviationSec = 42;
        storeRegister({entry});
    }

    // The operator takes meter 555 at a modem number and a depth of two days. The serial
    // number comes first: its handler fills the ratio fields from the register.
    void chooseMeter(std::string_view modem = "7") {
        enter(SerialEdit, "555");
        controls.type(ModemEdit, modem);
        enter(DepthEdit, "2");
    }

    void clickRead() {
        controls.click(ReadButton);
        EXPECT_FALSE(ws.link.open) << "the link is closed at the end of every read";
    }

    std::string protocolLog() const { return fileText(dayFolder() + "/Protocol"); }

    // An empty list gives an empty string, so a comparison fails in the ordinary way instead of
    // calling back() on an empty vector.
    std::string lastProtocolLine() const {
        std::vector<std::string> lines = controls.lines(ProtocolList);
        return lines.empty() ? std::string() : lines.back();
    }

    // ASSERT macros need a function returning void, so the lookup is checked with EXPECT, and a
    // blank static entry gives the caller a valid reference when meter 555 is missing.
    const MeterDescription& entry555() const {
        const MeterDescription* entry = findBySerial(ws.meterRegister, 555);
        EXPECT_NE(entry, nullptr);
        static const MeterDescription none;
        return entry ? *entry : none;
    }

    // The expected text goes through onDisk before it is compared with the file. The time in it is
    // the computer's, 10:07:03, and not the meter's.
    static std::string pollHeader() {
        return onDisk("\n" + std::string(69, '*') + "\n" +
                      std::string("     Чтение ЖМТ.Начало сеанса -- "_cp) + "2024.03.05 10:07:03\n\r");
    }
};

TEST_F(ReadCommand, SuccessfulReadLeavesTheLogTheExchangeFileTheRegisterEntryAndTheLists) {
    startLine(OneMeter);
    storeKnownMeter();
    openWindow();
    chooseMeter();
    enter(KtiEdit, "2");
    enter(KtuEdit, "3");
    controls.click(CorrectionCheck);  // no correction: the deviation stays as found
    clickRead();

    ASSERT_EQ(ws.poll.result, PollResult::Success);
    EXPECT_TRUE(controls.messages().empty());

    // Modem number "7" goes on the wire as "07".
    std::vector<LineBytes> traffic = line->log().bytes();
    ASSERT_FALSE(traffic.empty());
    EXPECT_TRUE(traffic.front().toMeters);
    EXPECT_EQ(traffic.front().bytes, "/?07\r");

    // The window.
    EXPECT_NEAR(ws.meter.readings[ActiveImported], 1523.40625, 0.01);
    // The list's control id is computed by adding the channel, so the four list ids must be
    // consecutive and in the same order as the readings. The factor 6 is the KTI of 2 times the
    // KTU of 3 entered above.
    for (int channel = 0; channel < 4; ++channel) {
        EXPECT_EQ(controls.lines(static_cast<ControlId>(ActiveImportedList + channel)),
                  std::vector<std::string>{formatReading(ws.meter.readings[channel] * 6.0)});
    }
    EXPECT_EQ(controls.lines(MeterNumberList),
              std::vector<std::string>{"555" + std::string("   Версия П.О. "_cp) + "1.0.7"});
    EXPECT_EQ(controls.lines(MeterClockList), std::vector<std::string>{"2024.03.05 10:05:28"});
    // The last read time is 10:00:00 and not the meter clock's 10:05:28; the register entry below
    // must hold the same time.
    EXPECT_EQ(controls.lines(LastReadList), std::vector<std::string>{"2024.03.05 10:00:00"});
    // The deviation is the computer's time minus the meter's, so an offset of -95 is shown and
    // stored as 95.
    EXPECT_EQ(controls.lines(ClockDeviationList), std::vector<std::string>{"95"});
    EXPECT_EQ(controls.text(DepthEdit), std::string(ws.poll.daysLeftText));
    std::vector<std::string> protocolLines = controls.lines(ProtocolList);
    ASSERT_FALSE(protocolLines.empty());
    EXPECT_NE(protocolLines.front().find("555"), std::string::npos);

    // The register entry.
    EXPECT_EQ(entry555().lastReadTime, at(2024, 3, 5, 10, 0, 0));
    EXPECT_EQ(entry555().clockDeviationSec, 95);

    // The exchange file: named by the last record's date and the computer's date (2024 is
    // the Base36 digit O, March 3, the 5th 5).
    ASSERT_EQ(exchangeFiles(), std::vector<std::string>{"N555240305.O35"});
    std::vector<uint8_t> file = readBytes(dayFolder() + "/N555240305.O35");
    // The size on disk must equal the length kept in the profile, so nothing was cut off or added
    // when the file was written.
    ASSERT_EQ(file.size(), static_cast<std::size_t>(ws.profile.exchangeLength));
    // The file starts with the meter's clock, two decimal digits to a byte: 20 24 03 05 10 05 28
    // is 2024.03.05 10:05:28.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 7),
              (std::vector<uint8_t>{0x20, 0x24, 0x03, 0x05, 0x10, 0x05, 0x28}));
    EXPECT_EQ(getInt32(&file[7]), 555);
    EXPECT_EQ(file[11], ExchangeImage::HasProfile | ExchangeImage::HasDayEnergy |
                            ExchangeImage::HasReadings);
    EXPECT_EQ(getInt32(&file[12]), 1);
    // KTI and KTU are stored as floats beside the readings, so the file carries the ratios without
    // having them applied.
    EXPECT_EQ(getFloat(&file[16]), 2.0f);
    EXPECT_EQ(getFloat(&file[20]), 3.0f);
    EXPECT_EQ(file[24], 30);
    uint8_t days = file[25];
    // The day count enters the size calculation below, so the test stops here if the file claims
    // no days.
    ASSERT_GE(days, 1);
    // Takes off the parts of known size, including 7 bytes for each day, and leaves the slot
    // records of 16 bytes each. For two days that is 27 + 39 + 39 + 14 = 119 bytes off the file
    // size.
    std::size_t profileBytes = file.size() - 27 - 39 - 39 - 7u * days;
    EXPECT_EQ(profileBytes % 16, 0u) << "day blocks of whole slot records";
    double storedReadings[4];
    // The four readings are the last 32 bytes of the file. They are copied out because a double
    // may not be read in place from an arbitrary byte position.
    std::memcpy(storedReadings, file.data() + file.size() - 32, sizeof storedReadings);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(storedReadings[channel], ws.meter.readings[channel]) << "stored unscaled";

    // The protocol log: header, the poll's lines, the readings block with the remark.
    std::string log = protocolLog();
    EXPECT_TRUE(log.starts_with(pollHeader()));
    std::size_t at = pollHeader().size();
    // Each search starts from the place of the previous hit, so the log must contain the lines in
    // the order in which the list shows them.
    for (const std::string& shown : protocolLines) {
        at = log.find(onDisk(shown + "\n\r"), at);
        ASSERT_NE(at, std::string::npos) << cp1251ToUtf8(shown);
    }
    std::string block = std::string("\n\r     Показания счетчикa номер N555 в кВт*час или кВар*час"_cp) +
                        std::string(" c учетом KTI*KTU"_cp);
    const std::string_view labels[4] = {"\n\r Активная энергия потр. - "_cp,
                                        "\n\r Активная энергия выд. - "_cp,
                                        "\n\r Реактивная энергия потр. - "_cp,
                                        "\n\r Реактивная энергия выд. - "_cp};
    for (int channel = 0; channel < 4; ++channel)
        block += std::string(labels[channel]) + formatReading(ws.meter.readings[channel] * 6.0);
    block += "\n\r";
    // The readings block has to be the very end of the log; a line written after it would fail
    // this check.
    EXPECT_TRUE(log.ends_with(onDisk(block))) << cp1251ToUtf8(log);
}

// One choice of ratio fields and ratio box, with the factor expected on the shown readings and
// whether the log block carries the remark about ratios.
struct RatioCase {
    const char* kti;
    const char* ktu;
    bool withRatios;
    double factor;
    bool remark;
};

class ReadRatios : public ReadCommand, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(ReadRatios, ScaleTheShownReadingsAndMarkTheLogBlock) {
    const RatioCase& c = GetParam();
    startLine(OneMeter);
    openWindow();
    chooseMeter();
    enter(KtiEdit, c.kti);
    enter(KtuEdit, c.ktu);
    // The box is checked when the window opens, so only the case without ratios needs a click.
    if (!c.withRatios) controls.click(RatiosCheck);
    clickRead();

    ASSERT_EQ(ws.poll.result, PollResult::Success);
    EXPECT_EQ(controls.lines(ActiveImportedList),
              std::vector<std::string>{formatReading(ws.meter.readings[0] * c.factor)});
    // The remark depends on the product as well as on the box: with both fields blank the factor
    // is 1, and the remark is left out although the box is checked.
    EXPECT_EQ(protocolLog().find(" c учетом KTI*KTU"_cp) != std::string::npos, c.remark);
    std::vector<uint8_t> file = readBytes(dayFolder() + "/" + exchangeFiles().at(0));
    // The file holds the entered KTI of 2 even when the box is unchecked; the box changes what is
    // shown and logged, not what is stored.
    EXPECT_EQ(getFloat(&file[16]), *c.kti ? 2.0f : 1.0f) << "a blank KTI is 1";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadRatios,
                         ::testing::Values(RatioCase{"2", "3", true, 6.0, true},
                                           RatioCase{"", "", true, 1.0, false},
                                           RatioCase{"2", "3", false, 1.0, false}));

// The line description is an owning string because withFault returns a temporary, which a view
// would outlive.
struct FailureCase {
    const char* name;
    std::string line;
    const char* modem;
    PollResult result;
    std::string_view text;
};

class FailedPoll : public ReadCommand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedPoll, ShowsAndLogsItsTextAndLeavesTheRegisterAndTheExchangeFileAlone) {
    const FailureCase& c = GetParam();
    startLine(c.line);
    storeKnownMeter();
    openWindow();
    chooseMeter(c.modem);
    clickRead();

    EXPECT_EQ(ws.poll.result, c.result);
    // Each failure text ends in the two characters "\n\r". The list shows the text without them
    // while the log keeps them, so the two checks use different forms of it.
    std::string_view shownText = c.text.substr(0, c.text.size() - 2);  // without its line end
    EXPECT_EQ(lastProtocolLine(), shownText);
    std::string log = protocolLog();
    EXPECT_TRUE(log.starts_with(pollHeader()));
    EXPECT_TRUE(log.ends_with(onDisk(c.text))) << cp1251ToUtf8(log);
    EXPECT_EQ(log.find("Показания"_cp), std::string::npos);
    EXPECT_TRUE(exchangeFiles().empty());
    // A failed poll must leave the stored entry exactly as storeKnownMeter made it: no read time,
    // and the deviation still 42.
    EXPECT_EQ(entry555().lastReadTime, 0);
    EXPECT_EQ(entry555().clockDeviationSec, 42);
    EXPECT_EQ(controls.lineCount(LastReadList), 0);
    EXPECT_EQ(controls.lineCount(ClockDeviationList), 0);
}

// The first case asks for modem 8 on a line that has only 07, so nobody answers; the other two
// spoil the reply to request "0:1". The names become part of the test names and may hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Results, FailedPoll,
    ::testing::Values(
        FailureCase{"NoAnswer", std::string(OneMeter), "8", PollResult::NoAnswer,
                    " Счетчик с указанным модемным номером не отвечает \n\r"_cp},
        FailureCase{"ChecksumError", withFault("0:1", "bad_checksum"), "7", PollResult::ChecksumError,
                    " Несовпадение контрольных сумм \n\r"_cp},
        FailureCase{"NotAccepted", withFault("0:1", "nak"), "7", PollResult::NotAccepted,
                    " Запрос не принят \n\r"_cp}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// COM1 through the virtual line's serial server, the sign-on spoiled by a fault of the line.
class ReadOverSerialServer : public ReadCommand {
protected:
    // The window must use this port instead of the fixture's first one, so it is swapped in before
    // any test opens the window. ws.link.port takes a bare pointer; port remains the owner.
    void SetUp() override {
        ReadCommand::SetUp();
        port = makeLineSerialPort();
        ws.link.port = port.get();
    }

    // The order matters. The server needs the running line's path and hang-up descriptor, and
    // KVELT_COM1 can be set only after the server has started, since its port number is not known
    // earlier.
    void readWithSignOnFault(std::string_view kind) {
        startLine(withFault("signon", kind));
        server = std::make_unique<TcpBridge>(line->slavePath(), TcpBridge::Options{.hangUpFd = line->hangUpFd()});
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        ::setenv("KVELT_COM1", ("tcp:127.0.0.1:" + std::to_string(server->port())).c_str(), 1);
        storeKnownMeter();
        openWindow();
        chooseMeter();
        clickRead();
    }

    void TearDown() override {
        server.reset();  // before the line it serves
        ReadCommand::TearDown();
    }

    std::unique_ptr<TcpBridge> server;
};

// The server closes the connection while the poll waits for the sign-on's reply: the poll's
// own result stays, and the line after it names the cause in list 1022 and the log.
TEST_F(ReadOverSerialServer, AServerThatClosesTheConnectionIsNamedAfterThePollsResult) {
    readWithSignOnFault("hang_up");

    const ReadOutcome& outcome = window.lastRead();
    EXPECT_EQ(outcome.result, PollResult::NoAnswer);
    EXPECT_EQ(outcome.lineLoss.cause, LineLossCause::ServerClosed);
    std::vector<std::string> lines = controls.lines(ProtocolList);
    // The index size() - 2 below would wrap round with fewer than two lines, so the test has to
    // stop here in that case.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], " Счетчик с указанным модемным номером не отвечает "_cp);
    EXPECT_EQ(lines.back(), "соединение с сервером порта закрыто"_cp);
    EXPECT_TRUE(protocolLog().ends_with(onDisk(" Счетчик с указанным модемным номером не отвечает \n\r"
                                               "соединение с сервером порта закрыто\n\r"_cp)))
        << cp1251ToUtf8(protocolLog());
}

// A meter that does not answer over a serial server that stays connected: no such line.
TEST_F(ReadOverSerialServer, AMeterThatDoesNotAnswerDoesNotBlameTheServer) {
    readWithSignOnFault("silence");

    const ReadOutcome& outcome = window.lastRead();
    EXPECT_EQ(outcome.result, PollResult::NoAnswer);
    EXPECT_FALSE(outcome.lineLoss.lost());
    EXPECT_EQ(lastProtocolLine(), " Счетчик с указанным модемным номером не отвечает "_cp);
    EXPECT_EQ(protocolLog().find("соединение с сервером"_cp), std::string::npos);
}

TEST_F(ReadCommand, ClockOnlyReadStoresTheDeviationButNoReadingsNorExchangeFile) {
    startLine(R"({"meters": [{"modem": "07", "serial": 555, "version": "V1.0.7",
                  "clock_offset_s": -3}]})");
    storeKnownMeter();
    openWindow();
    chooseMeter();
    controls.click(ClockModeCheck);
    clickRead();

    ASSERT_EQ(ws.poll.result, PollResult::Success);
    // A successful read without readings still leaves one blank line in each of these lists, while
    // LastReadList below has no line at all.
    for (ControlId list : {ActiveImportedList, ActiveExportedList, ReactiveImportedList,
                           ReactiveExportedList})
        EXPECT_EQ(controls.lines(list), std::vector<std::string>{""});
    EXPECT_EQ(controls.lines(MeterNumberList),
              std::vector<std::string>{"555" + std::string("   Версия П.О. "_cp) + "1.0.7"});
    EXPECT_EQ(controls.lines(ClockDeviationList), std::vector<std::string>{"3"});
    EXPECT_EQ(controls.lineCount(LastReadList), 0);
    // The deviation changes from 42 to 3 while the read time stays 0: the two values of the entry
    // are updated independently.
    EXPECT_EQ(entry555().clockDeviationSec, 3);
    EXPECT_EQ(entry555().lastReadTime, 0);
    EXPECT_TRUE(exchangeFiles().empty());
    EXPECT_EQ(protocolLog().find("Показания"_cp), std::string::npos);
    // Clock mode must not fetch the profile and then drop it; the line log shows that no profile
    // day was requested.
    EXPECT_EQ(line->log().countRequests(RequestKind::ProfileDay), 0);
}

TEST_F(ReadCommand, AMeterNotInTheRegisterStillGetsItsExchangeFile) {
    startLine(OneMeter);
    openWindow();
    controls.type(SerialEdit, "555");  // typed, not left: the register does not learn it
    controls.type(ModemEdit, "07");
    enter(DepthEdit, "2");
    clickRead();

    ASSERT_EQ(ws.poll.result, PollResult::Success);
    EXPECT_EQ(ws.meterRegister.count, 0);
    EXPECT_EQ(exchangeFiles().size(), 1u);
    // Both lists stay empty although the poll succeeded, because there is no register entry for
    // this meter to take the values from.
    EXPECT_EQ(controls.lineCount(LastReadList), 0);
    EXPECT_EQ(controls.lineCount(ClockDeviationList), 0);
}

TEST_F(ReadCommand, SavesTheSettingsBeforeOpeningThePortSoAWrongPortKeepsThem) {
    ::setenv("KVELT_COM2", (folder / "no-such-port").c_str(), 1);
    openWindow();
    controls.chooseItem(PortCombo, 1);
    // These fields are typed but not left, so their own handlers have not stored anything. Finding
    // 12 and 900 in the file shows that the read command takes the field texts itself before
    // saving.
    controls.type(DepthEdit, "12");
    controls.type(MaxCorrectionEdit, "900");
    controls.type(SerialEdit, "555");
    controls.type(ModemEdit, "7");
    controls.click(ReadButton);

    ASSERT_EQ(controls.messages().size(), 1u);
    EXPECT_TRUE(controls.messages()[0].starts_with("Не открыт соmport\n"_cp));
    SettingsRecord stored = storedSettings();
    EXPECT_EQ(stored.portIndex, 1);
    EXPECT_EQ(stored.depthDays, 12);
    EXPECT_EQ(stored.maxCorrectionSec, 900);
    EXPECT_FALSE(ws.link.open);
    // The day folder is made only after the port has opened, so a failed opening leaves no empty
    // folder behind.
    EXPECT_FALSE(exists(dayFolder()));
}

struct MissingInput {
    const char* name;
    ControlId combo;  // cleared combo box, or the modem field left empty
    std::string_view message;
};

class MissingInputs : public ReadCommand, public ::testing::WithParamInterface<MissingInput> {};

TEST_P(MissingInputs, StopTheReadWithTheirMessageBeforeAnythingIsSaved) {
    const MissingInput& c = GetParam();
    startLine(OneMeter);
    openWindow();
    controls.type(SerialEdit, "555");
    // Exactly one input is missing in each case: the combo cases fill in the modem number and
    // clear one selection with -1, while the modem case just leaves its field empty.
    if (c.combo != ModemEdit) {
        controls.type(ModemEdit, "7");
        controls.setSelectedIndex(c.combo, -1);
    }
    controls.click(ReadButton);

    // Comparing the whole list also shows that the read stops at the first missing input and
    // raises a single message.
    EXPECT_EQ(controls.messages(), std::vector<std::string>{std::string(c.message)});
    EXPECT_FALSE(exists(pathOf("kvelt.ini")));
    EXPECT_TRUE(line->log().bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MissingInputs,
    ::testing::Values(MissingInput{"Port", PortCombo, "Укажите номер порта"_cp},
                      MissingInput{"Speed", SpeedCombo, "Укажите скорость обмена"_cp},
                      MissingInput{"Modem", ModemEdit, "Укажите модемный номер"_cp}),
    [](const ::testing::TestParamInfo<MissingInput>& info) { return info.param.name; });

TEST_F(ReadCommand, AWorkFolderThatIsGoneStopsBeforeThePollAndClosesTheLink) {
    startLine(OneMeter);
    // This path is never created, so the protocol file cannot be opened inside it.
    std::string gone = folder / "gone";
    openWindow(gone);
    chooseMeter();
    clickRead();

    EXPECT_EQ(controls.messages(),
              std::vector<std::string>{std::string("Не открыт файл "_cp) + gone +
                                       "/P20240305/Protocol"});
    // The port is already open when the protocol file fails, but no sign-on may reach the meter: a
    // poll without its log must not start.
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn), 0);
    // The port was given back: a second opener gets it.
    EXPECT_TRUE(port->open(line->slavePath()));
    port->close();
}

}  // namespace
}  // namespace kvelt::test
