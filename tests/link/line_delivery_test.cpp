/*
 * Checks the extra time a port allows for bytes held up on their way from the line. That allowance
 * follows from the kind of path, the line speed, an FTDI adapter's latency timer and an optional
 * configured value. The tests go from the bare calculation, through finding the path and timer in
 * a fake device tree, to setUpDelivery, which joins these steps, hands the result to the port and
 * leaves a trace note.
 */
#include "link/line_delivery.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "link/fake_device_tree.h"
#include "link/link_fakes.h"
#include "link/serial_devices.h"

namespace kvelt {
namespace {

using test::FakeDeviceTree;
using test::FakeSerialPort;

TEST(DeliveryAllowance, EachPathAtEachSpeedAndTheConfiguredOverride) {
    struct Case {
        const char* name;
        LinePath path;
        std::optional<uint32_t> latencyTimerMs, configuredMs;
        uint32_t lineSpeed, allowanceMs;
    };
    // The figures fit ten bits a byte, rounded up. For a server at 9600, 64 bytes take 67 ms and a
    // quarter adds 17, giving 84; at 19200 the sum is below 50, which then stands as the minimum.
    // A configured 0 at 115200 still leaves 6 + 2 = 8. An FTDI packet of 62 bytes takes 33 ms at
    // 19200 and 65 at 9600, and an unreadable timer counts as 16. Except for a server, a
    // configured value replaces the calculation outright, even when it is 0.
    const Case cases[] = {
        // A serial server: at least one 64-byte piece and a quarter at the line's speed.
        {"server 9600", LinePath::SerialServer, {}, {}, 9600, 84},
        {"server 19200", LinePath::SerialServer, {}, {}, 19200, 50},
        {"server 120 configured", LinePath::SerialServer, {}, 120, 9600, 120},
        {"server 0 configured keeps a piece", LinePath::SerialServer, {}, 0, 115200, 8},
        {"server, speed unknown", LinePath::SerialServer, {}, {}, 0, 50},
        // An FTDI adapter: its latency timer and one 62-byte packet.
        {"ftdi 16 ms at 19200", LinePath::FtdiAdapter, 16, {}, 19200, 16 + 33},
        {"ftdi 16 ms at 9600", LinePath::FtdiAdapter, 16, {}, 9600, 16 + 65},
        {"ftdi low latency", LinePath::FtdiAdapter, 1, {}, 19200, 1 + 33},
        {"ftdi timer unreadable", LinePath::FtdiAdapter, {}, {}, 19200, 16 + 33},
        {"ftdi configured", LinePath::FtdiAdapter, 16, 30, 19200, 30},
        {"other USB", LinePath::UsbAdapter, {}, {}, 9600, 40},
        {"other USB configured", LinePath::UsbAdapter, {}, 5, 9600, 5},
        {"on-board", LinePath::OnBoard, {}, {}, 9600, 10},
        {"on-board configured 0", LinePath::OnBoard, {}, 0, 9600, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryAllowanceMs(LineDelivery{c.path, "", c.latencyTimerMs}, c.configuredMs, c.lineSpeed),
                  c.allowanceMs)
            << c.name;
}

// Adapters as udev and sysfs show them.
struct AdapterTree : ::testing::Test {
    AdapterTree() {
        devices.addNode("ttyUSB0", "ftdi_sio");
        devices.write("sys/class/tty/ttyUSB0/device/latency_timer", "16\n");
        // Asking by this name has to lead through the link to ttyUSB0 before driver and timer can
        // be found.
        devices.addById("usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", "ttyUSB0");
        devices.addNode("ttyUSB1", "cp210x");
        devices.addNode("ttyACM0", "cdc_acm");
        devices.addNode("ttyS0", "serial8250");
        devices.addNode("ttyUSB2", "ftdi_sio");  // its timer cannot be read
    }
    FakeDeviceTree devices;
};

TEST_F(AdapterTree, TheDeviceTreeTellsThePathAndAnFtdiAdaptersLatency) {
    struct Case {
        const char* device;
        LinePath path;
        std::optional<uint32_t> latencyTimerMs;
    };
    // The fixture makes no node for /dev/pts/3: a device without a known driver counts as OnBoard.
    const Case cases[] = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", LinePath::FtdiAdapter, 16},
        {"/dev/ttyUSB0", LinePath::FtdiAdapter, 16},
        {"/dev/ttyUSB2", LinePath::FtdiAdapter, std::nullopt},
        {"/dev/ttyUSB1", LinePath::UsbAdapter, std::nullopt},
        {"/dev/ttyACM0", LinePath::UsbAdapter, std::nullopt},
        {"/dev/ttyS0", LinePath::OnBoard, std::nullopt},
        {"/dev/pts/3", LinePath::OnBoard, std::nullopt},
        {"tcp:192.168.1.50:4001", LinePath::SerialServer, std::nullopt},
    };
    for (const Case& c : cases) {
        LineDelivery delivery = lineDeliveryOf(devices.tree(), c.device);
        EXPECT_EQ(delivery.path, c.path) << c.device;
        EXPECT_EQ(delivery.latencyTimerMs, c.latencyTimerMs) << c.device;
    }
}

TEST_F(AdapterTree, TheListOfDevicesCarriesEachFtdiAdaptersLatency) {
    std::map<std::string, std::optional<uint32_t>> latency;
    for (const SerialDevice& device : listSerialDevices(devices.tree())) latency[device.node] = device.latencyMs;
    // at() throws for a device absent from the list, whereas operator[] would insert an empty
    // latency and let the nullopt checks pass.
    EXPECT_EQ(latency.at("/dev/ttyUSB0"), 16u);
    EXPECT_EQ(latency.at("/dev/ttyUSB2"), std::nullopt);
    EXPECT_EQ(latency.at("/dev/ttyUSB1"), std::nullopt);
    EXPECT_EQ(latency.at("/dev/ttyACM0"), std::nullopt);
}

TEST_F(AdapterTree, AnFtdiAdapterIsAskedForLowLatencyAndTheTraceSaysWhatCameOfIt) {
    // Refused: the port waits by the timer as it stands.
    FakeSerialPort refused;
    EXPECT_EQ(setUpDelivery(refused, devices.tree(), "/dev/ttyUSB0", std::nullopt, 19200, 15), 16u + 33);
    EXPECT_EQ(refused.lowLatencyRequests, 1);
    EXPECT_EQ(refused.allowanceMs, 16u + 33);
    ASSERT_EQ(refused.notes.size(), 1u);
    EXPECT_NE(refused.notes[0].find("low latency refused: Operation not permitted"), std::string::npos)
        << refused.notes[0];
    // The note shows the gap of 15 passed in, plus the allowance of 16 + 33 = 49.
    EXPECT_NE(refused.notes[0].find("15 + 49 ms"), std::string::npos) << refused.notes[0];

    // Granted: the driver shortens its timer, and the allowance follows.
    FakeSerialPort granted;
    granted.lowLatency = {true, ""};
    // The fake port runs this inside requestLowLatency, and only when the request is granted. The
    // expected 1 + 33 therefore comes out only if setUpDelivery reads the timer after asking; a
    // value read before would give 49.
    granted.onLowLatency = [&] { devices.write("sys/class/tty/ttyUSB0/device/latency_timer", "1\n"); };
    EXPECT_EQ(setUpDelivery(granted, devices.tree(), "/dev/ttyUSB0", std::nullopt, 19200, 15), 1u + 33);
    EXPECT_NE(granted.notes.at(0).find("low latency set, latency timer 1 ms"), std::string::npos)
        << granted.notes[0];

    // Nothing else is asked for low latency; the configured allowance stands above all.
    FakeSerialPort other;
    // Without the configured 25 this adapter would get 40.
    EXPECT_EQ(setUpDelivery(other, devices.tree(), "/dev/ttyUSB1", 25, 9600, 15), 25u);
    EXPECT_EQ(other.lowLatencyRequests, 0);
    EXPECT_EQ(other.allowanceMs, 25u);
}

}  // namespace
}  // namespace kvelt
