#include <gtest/gtest.h>

#include <string>

#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "link/fake_device_tree.h"
#include "link/port_table.h"
#include "support/disk_full_file_ops.h"
#include "ui/port_choices.h"

namespace kvelt {
namespace {

using Devices = std::array<std::string, PortNameCount>;

TEST(PortChoices, UpdatedConfigSetsTheDeviceLinesAndKeepsEveryOtherLine) {
    struct Case {
        const char* what;
        std::string oldText;
        Devices devices;
        std::string expected;
    };
    const std::string header = "# Which device each port name of the window means (written by kvelt).\n";
    const Case cases[] = {
        {"no file yet", "", {"", "/dev/ttyUSB0", "", ""}, header + "COM2=/dev/ttyUSB0\n"},
        {"all defaults, no file yet", "", {}, header},
        {"a port's line is replaced in its place; comments, allowances and unknown lines stay",
         "# mine\nCOM2=/dev/ttyS1\nCOM2.allowance-ms=80\nCOM7=x\n", {"", "tcp:10.0.0.5:4001", "", ""},
         "# mine\nCOM2=tcp:10.0.0.5:4001\nCOM2.allowance-ms=80\nCOM7=x\n"},
        {"a port set back to the default loses its line, a repeated line goes, a new one is added",
         "COM1 = /dev/ttyUSB0\r\nCOM3=/dev/a\nCOM3=/dev/b\nCOM4.allowance-ms=90", {"", "", "/dev/c", "/dev/d"},
         "COM3=/dev/c\nCOM4.allowance-ms=90\nCOM4=/dev/d\n"},
    };
    for (const Case& c : cases) {
        std::string text = updatedPortsConfig(c.oldText, c.devices);
        EXPECT_EQ(text, c.expected) << c.what;
        // What is written reads back as the same assignment.
        PortsConfig back = parsePortsConfig(text);
        EXPECT_EQ(back.devices, c.devices) << c.what;
    }
}

TEST(PortChoices, EntriesAreDevicePathsOrServerAddresses) {
    struct Case {
        std::string shown;
        std::string device;
        bool storable;
    };
    const Case cases[] = {
        {std::string(DefaultPortEntry), "", true},
        {"  ", "", true},
        {" /dev/ttyUSB0 ", "/dev/ttyUSB0", true},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0",
         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", true},
        {"tcp:192.168.1.50:4001", "tcp:192.168.1.50:4001", true},
        {"tcp:[::1]:4001", "tcp:[::1]:4001", true},
        {"ttyUSB0", "ttyUSB0", false},
        {"tcp:192.168.1.50", "tcp:192.168.1.50", false},
        {"tcp::4001", "tcp::4001", false},
        {"tcp:host:0", "tcp:host:0", false},
        {"tcp:host:65536", "tcp:host:65536", false},
        {"tcp:host:40x1", "tcp:host:40x1", false},
        {"/dev/tty\nCOM1=/dev/other", "/dev/tty\nCOM1=/dev/other", false},
    };
    for (const Case& c : cases) {
        std::string device = portEntryDevice(c.shown);
        EXPECT_EQ(device, c.device) << c.shown;
        std::string reason;
        EXPECT_EQ(checkPortEntry(device, reason), c.storable) << c.shown;
        EXPECT_EQ(reason.empty(), c.storable) << c.shown;
    }
}

TEST(PortChoices, DeviceRowsOfferTheByIdPathOfAnAdapterAndTheNodeOtherwise) {
    test::FakeDeviceTree fake;
    fake.addNode("ttyUSB0", "ftdi_sio");
    fake.addById("usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", "ttyUSB0");
    fake.addNode("ttyACM0", "cdc_acm");
    PortResolver resolver(fake.tree(), [](const std::string&) { return std::nullopt; }, fake.onDisk("none.conf"));

    std::vector<PortDeviceRow> rows = portDeviceRows(readPortTable(resolver));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].node, "/dev/ttyUSB0");
    EXPECT_EQ(rows[0].driver, "ftdi_sio");
    EXPECT_EQ(rows[0].holder, "-");
    EXPECT_EQ(rows[0].byId, "usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0");
    EXPECT_EQ(rows[0].entry, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0");
    EXPECT_EQ(rows[0].label, "FT232R USB UART (A10K3ZQ1)");
    EXPECT_EQ(rows[1].node, "/dev/ttyACM0");
    EXPECT_EQ(rows[1].byId, "-");
    EXPECT_EQ(rows[1].entry, "/dev/ttyACM0");
}

TEST(PortChoices, SavingKeepsTheFileOrReplacesItWhole) {
    test::TempFolder folder;
    const std::string path = folder / "kvelt-ports.conf";
    const std::string old = "# mine\nCOM1=/dev/ttyS0\nCOM1.allowance-ms=120\n";
    test::writeBytes(path, {old.begin(), old.end()});
    PosixFileOps disk;

    DiskFullFileOps full(disk, 10);
    EXPECT_FALSE(savePortAssignments(full, path, {"", "/dev/ttyUSB0", "", ""}));
    EXPECT_EQ(test::readText(path), old);
    EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"kvelt-ports.conf"});

    ASSERT_TRUE(savePortAssignments(disk, path, {"", "/dev/ttyUSB0", "", ""}));
    EXPECT_EQ(test::readText(path), "# mine\nCOM1.allowance-ms=120\nCOM2=/dev/ttyUSB0\n");
}

}  // namespace
}  // namespace kvelt
