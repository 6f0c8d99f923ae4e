// The read and the scan through a USB adapter: the virtual line hands its paced bytes over
// in packets on the adapter's latency timer, as an FTDI chip does, and on a two-wire line
// hands every request back before its reply. The device tree tells the link that the port
// is an FTDI adapter with a 16 ms timer; a pseudo-terminal refuses low latency, so the read
// waits with the allowance of that timer.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cp1251.h"
#include "link/byte_trace.h"
#include "link/fake_device_tree.h"
#include "files/ports_file.h"
#include "link/port_resolution.h"
#include "sim/line_log.h"
#include "ui/line_fixture.h"

namespace kvelt::test {
namespace {

std::string lineJson(uint32_t baud, bool echo, std::string_view meters) {
    return R"({"baud": )" + std::to_string(baud) + R"(, "pace": true, "adapter": "16:62", "echo": )" +
           (echo ? "true" : "false") + R"(, "meters": )" + std::string(meters) + "}";
}

constexpr std::string_view OneMeter = R"([{"modem": "07", "serial": 555}])";

class AdapterLine : public LineWindowTest {
protected:
    void TearDown() override {
        LineWindowTest::TearDown();
        std::fclose(traceFile);
    }

    // The device tree of an FTDI adapter with a 16 ms timer behind the line's device.
    void startAdapterLine(const std::string& json) {
        startLine(json);
        std::string node = std::filesystem::path(line->slavePath()).filename().string();
        devices.write("sys/bus/usb-serial/drivers/ftdi_sio/.present", "");
        devices.link("../../../../bus/usb-serial/drivers/ftdi_sio", "sys/class/tty/" + node + "/device/driver");
        devices.write("sys/class/tty/" + node + "/device/latency_timer", "16\n");
        ws.link.resolver = &resolver;
        ws.link.port = &traced;
    }

    // The start of the byte trace, to show what the line did when a test fails.
    std::string trace() const { return fileText(pathOf("trace.txt")).substr(0, 4000); }

    // The window on COM1 at the line's speed.
    void openWindowAt(uint32_t baud) {
        openWindow();
        controls.chooseItem(SpeedCombo, baud == 19200 ? 1 : 0);
    }

    void readMeter(uint32_t baud, std::string_view depth) {
        openWindowAt(baud);
        enter(SerialEdit, "555");
        controls.type(ModemEdit, "7");
        enter(DepthEdit, depth);
        controls.click(ReadButton);
    }

    FakeDeviceTree devices;
    PosixFileOps portsDisk;
    PortResolver resolver{devices.tree(), systemEnvironment(), portsTableOf(portsDisk, pathOf("kvelt-ports.conf"))};
    std::FILE* traceFile = std::fopen(pathOf("trace.txt").c_str(), "w");
    TracingSerialPort traced{*port, traceFile};
};

struct AdapterRead {
    uint32_t baud;
    bool echo;
};

class AdapterLineRead : public AdapterLine, public ::testing::WithParamInterface<AdapterRead> {};

TEST_P(AdapterLineRead, EveryDayOfADepth30ReadIsStoredAtItsFirstRequest) {
    startAdapterLine(lineJson(GetParam().baud, GetParam().echo, OneMeter));
    readMeter(GetParam().baud, "30");

    ASSERT_EQ(ws.poll.result, PollResult::Success) << trace();
    EXPECT_EQ(line->log().countRequests(RequestKind::ProfileDay), 31) << "a day was asked for again";
    EXPECT_EQ(line->log().countRequests(RequestKind::Totals), 1);
    EXPECT_NE(fileText(dayFolder() + "/Protocol").find(" Профиль считан полностью.Считано 31 дн."_cp),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AdapterLineRead,
                         ::testing::Values(AdapterRead{9600, false}, AdapterRead{19200, false},
                                           AdapterRead{19200, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.baud) + (info.param.echo ? "Echo" : "");
                         });

// A pause inside the "1:2" reply at 19200 Bd: 40 ms is within the adapter's allowance and
// the reply is read whole; 120 ms cuts it, and the request is repeated.
class AdapterLinePause : public AdapterLine, public ::testing::WithParamInterface<int> {};

TEST_P(AdapterLinePause, APauseWithinTheAllowanceKeepsTheReplyALongerOneCutsIt) {
    const int gapMs = GetParam();
    startAdapterLine(lineJson(19200, false, R"([{"modem": "07", "serial": 555, "faults": [
        {"request": "1:2", "kind": "split", "bytes": 20, "gap_ms": )" + std::to_string(gapMs) +
                                                      R"(, "count": 1}]}])"));
    readMeter(19200, "1");
    if (gapMs < 64) {  // 15 ms and the allowance of a 16 ms timer and a packet at 19200 Bd
        EXPECT_EQ(ws.poll.result, PollResult::Success) << trace();
        EXPECT_EQ(line->log().countRequests(RequestKind::Totals), 1);
    } else {
        EXPECT_GE(line->log().countRequests(RequestKind::Totals), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, AdapterLinePause, ::testing::Values(40, 120));

// A line where every modem number answers keeps the scan short; through the adapter, with
// the echo, it finds every meter as the plain line does.
class AdapterLineScan : public AdapterLine, public ::testing::WithParamInterface<bool> {};

TEST_P(AdapterLineScan, FindsEveryMeterOfTheLine) {
    std::string meters = "[";
    std::vector<std::string> serials;
    for (int n = 1; n <= 99; ++n) {
        meters += std::string(n > 1 ? "," : "") + R"({"modem": ")" + (n < 10 ? "0" : "") + std::to_string(n) +
                  R"(", "serial": )" + std::to_string(7000 + n) + "}";
        serials.push_back(std::to_string(7000 + n));
    }
    meters += "]";
    if (GetParam()) {
        startAdapterLine(lineJson(19200, true, meters));
    } else {
        startLine(R"({"baud": 19200, "pace": true, "meters": )" + meters + "}");
    }
    openWindowAt(19200);
    controls.click(ScanButton);

    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(registerSerials(), serials);
    EXPECT_EQ(line->log().countRequests(RequestKind::Identity), 99) << "an identity was asked for again\n"
                                                                    << (GetParam() ? trace() : "");
}

INSTANTIATE_TEST_SUITE_P(Lines, AdapterLineScan, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "AdapterWithEcho" : "Plain"; });

}  // namespace
}  // namespace kvelt::test
