// runPoll end to end: the real serial layer on a pseudo-terminal with the virtual meter line
// behind it, the requests checked in the line's own log.

#include <string>
#include <vector>

#include "common/cp1251.h"
#include "link/exchange.h"
#include "sim/civil_date.h"
#include "sim/meter_line.h"
#include "sim/profile_day.h"
#include "tests/poll/poll_fixture.h"

namespace kvelt::test {
namespace {

using Kind = RequestKind;

// The raw values differ by channel, 1000 to 4000 for the totals and 500 to 2000 for the day
// totals, so swapped channels would show. The clock is 100 s slow, enough to cause a correction.
MeterConfig meterAt05() {
    MeterConfig meter;
    meter.modemNumber = "05";
    meter.serialNumber = 123456;
    meter.version = "V1.2.3";
    meter.clockOffsetSec = -100;
    for (int j = 0; j < 4; ++j) {
        meter.totals[j].raw = 1000 * (j + 1);
        meter.dayTotals[j].raw = 500 * (j + 1);
    }
    return meter;
}

class PollLineTest : public PollTest {
protected:
    // The link is closed while its port still exists and before the line behind it stops. The line
    // is null when a test never started one.
    void TearDown() override {
        closeSerialLink(ws->link);
        if (line) line->stop();
    }

    void startLine(const MeterConfig& meter) {
        LineConfig config;
        config.meters = {meter};
        line = std::make_unique<MeterLine>(config, &clock);
        std::string error;
        ASSERT_TRUE(line->start(&error)) << error;
        // Replaces the scripted meter that SetUp installed, and has to come before the link is
        // opened on the pseudo-terminal.
        ws->link.port = port.get();
        ASSERT_TRUE(openSerialLink(ws->link, line->slavePath(), 9600, 15).opened());
    }

    std::vector<Kind> requestKinds() const {
        std::vector<Kind> kinds;
        for (const LineRequest& request : line->log().requests()) kinds.push_back(request.kind);
        return kinds;
    }

    std::unique_ptr<SerialPort> port = makePosixSerialPort();
    std::unique_ptr<MeterLine> line;
};

// Depth 3 asks for three past days and today, hence four profile requests. The second identity
// request comes after the day totals, just before the clock is written.
TEST_F(PollLineTest, CompleteReadWithBothSeasonalDays) {
    MeterConfig meter = meterAt05();
    meter.winterDays = {DaySelector{true, 1}};  // 19 June: 50 half-hours, "32"
    meter.summerDays = {DaySelector{true, 2}};  // 18 June: 46 half-hours, "2E"
    startLine(meter);
    ws->poll.depth = 3;
    read();

    EXPECT_EQ(requestKinds(),
              (std::vector<Kind>{Kind::SignOn, Kind::Totals, Kind::Identity, Kind::ProfileDay,
                                 Kind::ProfileDay, Kind::ProfileDay, Kind::ProfileDay,
                                 Kind::DayTotals, Kind::Identity, Kind::ClockWrite, Kind::Break}));
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->poll.clockOutcome, ClockOutcome::Corrected);
    EXPECT_EQ(line->clockOffsetSec("05"), 0);

    // Day blocks of 48, 46, 50 records and today's 48, in the order requested.
    const ExchangeImage& profile = ws->profile;
    EXPECT_EQ(profile.dayCount, 4);
    const int records[] = {48, 46, 50, 48};
    // Stamp bytes hold decimal digits as hex, so the 17th is 0x17.
    const int days[] = {0x17, 0x18, 0x19, 0x20};
    std::size_t offset = 27;
    std::size_t winterDay = 0;
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, 0x06, days[d], 0, 0, 0})) << d;
        if (d == 2) winterDay = offset + 7;
        // Each block is a 7-byte stamp plus 16 bytes per record, four floats. From 27 the blocks
        // of 48, 46, 50 and 48 records start at 802, 1545 and 2352 after the first, and the day
        // totals follow at 3127.
        offset += 7 + 16 * records[d];
    }
    // On the long day the repeated half-hours sent last stand as records 3 and 4.
    int32_t dayNumber = dayNumberOf(CivilDate{2024, 6, 19});
    // Indexes count from 0, so 49 is the last record of the 50-record day.
    for (int record : {2, 3, 4, 5, 49}) {
        FourFields slot = generatedSlot(meter.generator, dayNumber, record);
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(slotFloat(winterDay + 16 * record, j),
                            static_cast<float>(slot[j].raw * factor(j) * 0.001))
                << "record " << record;
    }
    EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, 0x06, 0x20, 0, 0, 0}));
    // Channel 3 of the day totals was set to 500 * 4 = 2000.
    EXPECT_DOUBLE_EQ(recordDouble(offset, 3), 2000 * factor(3) * 0.0005);
    offset += 39;
    // The current totals carry the meter's own time before the correction, 100 s behind 14:47:30.
    EXPECT_EQ(stamp(offset), (std::vector<int>{0x20, 0x24, 0x06, 0x20, 0x14, 0x45, 0x50}));
    EXPECT_DOUBLE_EQ(recordDouble(offset, 0), 1000 * factor(0) * 0.0005);
    EXPECT_EQ(profile.exchangeLength, static_cast<int32_t>(offset + 39));
    EXPECT_EQ(profile.contentFlags, 7);
    EXPECT_EQ(logText(), std::string(" Номер счетчика - 123456\n\r"
                                     " Профиль считан полностью.Считано 4 дн.\n\r"
                                     " Проведена коррекция времени с 2024.06.20 14:45:50"
                                     " на 2024.06.20 14:47:30\n\r\n\r"_cp));
}

TEST_F(PollLineTest, DayRefusedWithNakAfterTwelveBytes) {
    MeterConfig meter = meterAt05();
    FaultRule refusal;
    refusal.day = DaySelector{true, 5};
    refusal.kind = FaultKind::NakAfterBytes;
    refusal.bytes = 12;
    meter.faults = {refusal};
    startLine(meter);
    ws->poll.depth = 30;
    read();
    // Depth 30 plus today makes 31 requests, so the refused day is asked for once and not
    // repeated. It leaves no block, which gives 30 stored days, and the depth drops to 29.
    EXPECT_EQ(line->log().countRequests(Kind::ProfileDay), 31);
    EXPECT_EQ(ws->poll.result, PollResult::Success);
    EXPECT_EQ(ws->profile.dayCount, 30);
    EXPECT_EQ(ws->poll.depth, 29);
    EXPECT_STREQ(ws->poll.daysLeftText, "0");
}

struct LineCase {
    // The name also selects the setup inside the test body, so renaming a case without changing
    // the comparisons there would silently drop its fault.
    const char* name;
    bool scanMode;
    bool clockOnly;
    std::string expectedSerial;
    std::vector<Kind> requests;
    PollResult result;
};

class PollLineCasesTest : public PollLineTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PollLineCasesTest, RequestsAndResult) {
    const LineCase& c = GetParam();
    MeterConfig meter = meterAt05();
    std::string name = c.name;
    // The workspace still calls 05, so nobody on the line answers.
    if (name == "never answers") meter.modemNumber = "07";
    if (name == "blank clock") meter.clockBlank = true;
    if (name == "checksum fault") {
        FaultRule fault;
        fault.request = Kind::Identity;
        fault.kind = FaultKind::BadChecksum;
        meter.faults = {fault};
    }
    startLine(meter);
    window.expectedSerial = c.expectedSerial;
    ws->poll.clockOnly = c.clockOnly;
    // read() clears this text and scan() must keep it, which the scan case checks below.
    ws->logText.assign("before");
    if (c.scanMode)
        scan();
    else
        read();
    EXPECT_EQ(requestKinds(), c.requests);
    EXPECT_EQ(ws->poll.result, c.result);
    if (c.scanMode) {
        EXPECT_EQ(ws->meter.serialNumber, 123456);
        EXPECT_EQ(logText(), "before");
    }
    // Serial numbers are compared as text, so "0123456" does not match 123456 and one message is
    // shown.
    if (name == "serial mismatch") {
        EXPECT_EQ(window.messages.size(), 1u);
    }
    if (name == "blank clock") {
        EXPECT_EQ(logText(), std::string("Открыт сеанс связи с ЖМТ N - 123456\n\r"_cp));
    }
}

const std::vector<Kind> IdentityTimes7 = {Kind::Identity, Kind::Identity, Kind::Identity,
                                          Kind::Identity, Kind::Identity, Kind::Identity,
                                          Kind::Identity};

// Takes the first list by value, so appending never changes the caller's vector.
std::vector<Kind> join(std::vector<Kind> a, const std::vector<Kind>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The unanswered case ends after six sign-ons without a break, since no session was opened. A bad
// checksum makes the poll send the identity request seven times and then close. The scan leaves
// the clock alone although the meter is 100 s slow.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, PollLineCasesTest,
    ::testing::Values(
        LineCase{"never answers", false, false, "123456", std::vector<Kind>(6, Kind::SignOn),
                 PollResult::NoAnswer},
        LineCase{"checksum fault", false, false, "123456",
                 join(join({Kind::SignOn, Kind::Totals}, IdentityTimes7), {Kind::Break}),
                 PollResult::ChecksumError},
        LineCase{"serial mismatch", false, false, "0123456",
                 {Kind::SignOn, Kind::Totals, Kind::Identity, Kind::Break}, PollResult::SerialMismatch},
        LineCase{"blank clock", false, false, "123456",
                 {Kind::SignOn, Kind::Totals, Kind::Identity, Kind::Break}, PollResult::ClockLost},
        LineCase{"clock only", false, true, "",
                 {Kind::SignOn, Kind::Identity, Kind::ClockWrite, Kind::Break}, PollResult::Success},
        LineCase{"scan", true, false, "", {Kind::SignOn, Kind::Identity, Kind::Break},
                 PollResult::Success}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so the
        // spaces are replaced.
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

}  // namespace
}  // namespace kvelt::test
