/*
 * Checks the rules behind choosing a port: how a shown entry becomes a device string, which
 * strings may be stored, how device rows are built and which notices a ports file produces. Entry
 * text passes through portEntryDevice and then checkPortEntry. Device rows come from a fake device
 * tree by way of a resolver and readPortTable, so no real adapter is needed. Notices are derived
 * from a decoded ports file.
 */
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

TEST(PortChoices, EntriesAreDevicePathsOrServerAddresses) {
    struct Case {
        std::string shown;
        std::string device;
        bool storable;
    };
    // Port numbers run from 1 to 65535 and must not wrap: 112637 cut to 16 bits would pass as
    // 47101, and 18446744073709551617 cut to 64 bits would pass as 1. The entry with a line break
    // is refused because the ports file is read line by line, and its second half would become a
    // COM1 line of its own.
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
        {"tcp:host:112637", "tcp:host:112637", false},
        {"tcp:host:18446744073709551617", "tcp:host:18446744073709551617", false},
        {"tcp:host:40x1", "tcp:host:40x1", false},
        {"/dev/tty\nCOM1=/dev/other", "/dev/tty\nCOM1=/dev/other", false},
    };
    for (const Case& c : cases) {
        std::string device = portEntryDevice(c.shown);
        EXPECT_EQ(device, c.device) << c.shown;
        std::string reason;
        EXPECT_EQ(checkPortEntry(device, reason), c.storable) << c.shown;
        // The reason must be filled exactly when the entry is refused, so a caller can show it
        // without a further test.
        EXPECT_EQ(reason.empty(), c.storable) << c.shown;
    }
}

TEST(PortChoices, DeviceRowsOfferTheByIdPathOfAnAdapterAndTheNodeOtherwise) {
    test::FakeDeviceTree fake;
    fake.addNode("ttyUSB0", "ftdi_sio");
    fake.addById("usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", "ttyUSB0");
    fake.addNode("ttyACM0", "cdc_acm");
    PortResolver resolver(fake.tree(), [](const std::string&) { return std::nullopt; }, {});

    std::vector<PortDeviceRow> rows = portDeviceRows(readPortTable(resolver));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].node, "/dev/ttyUSB0");
    EXPECT_EQ(rows[0].driver, "ftdi_sio");
    EXPECT_EQ(rows[0].holder, "-");
    EXPECT_EQ(rows[0].byId, "usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0");
    EXPECT_EQ(rows[0].entry, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0");
    // The label is made from the by-id name: the "usb-FTDI_" prefix and the interface suffix go,
    // underscores become spaces and the serial number moves into brackets.
    EXPECT_EQ(rows[0].label, "FT232R USB UART (A10K3ZQ1)");
    EXPECT_EQ(rows[1].node, "/dev/ttyACM0");
    EXPECT_EQ(rows[1].byId, "-");
    // Without a by-id link the entry falls back to the node path, and the byId column shows a
    // dash.
    EXPECT_EQ(rows[1].entry, "/dev/ttyACM0");
}

TEST(PortChoices, TheDialogNamesEachIgnoredLineAndAnIgnoredFile) {
    PortsFile file = decodePortsFile("COM1=/dev/a\nCOM5=x\nCOM1=/dev/b\nCOM2=tcp:h:0\n");
    EXPECT_EQ(portsFileNotices(file),
              (std::vector<std::string>{"Строка 1 «COM1=/dev/a» не действует: задано ещё раз в строке 3.",
                                        "Строка 2 «COM5=x» не действует: имя не COM1…COM4 и не COMn.allowance-ms.",
                                        "Строка 4 «COM2=tcp:h:0» не действует: Порт сервера — число от 1 до 65535."}));
    EXPECT_TRUE(portsFileNotices(decodePortsFile("COM1=/dev/a\n")).empty());
    PortsFile fifo;
    fifo.state = PortsFileState::NotRegular;
    EXPECT_EQ(portsFileNotices(fifo), std::vector<std::string>{"kvelt-ports.conf не обычный файл и не читается."});
}

}  // namespace
}  // namespace kvelt
