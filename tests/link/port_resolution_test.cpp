#include <gtest/gtest.h>

#include <map>

#include "link/fake_device_tree.h"
#include "link/port_resolution.h"
#include "link/port_table.h"
#include "link/serial_devices.h"

namespace kvelt {
namespace {

using test::FakeDeviceTree;

EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// Two USB adapters and an ACM modem whose by-id order differs from their node numbers, and
// an entry that is no USB or ACM adapter.
struct ResolutionTree : ::testing::Test {
    void SetUp() override {
        devices.addNode("ttyUSB0", "ftdi_sio");
        devices.addNode("ttyUSB1", "ch341-uart");
        devices.addNode("ttyACM0", "cdc_acm");
        devices.addById("usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0", "ttyUSB1");
        devices.addById("usb-1a86_USB_Serial-if00-port0", "ttyUSB0");
        devices.addById("usb-Maker_Modem_77-if00", "ttyACM0");
        devices.addById("pci-Other_Card_9-if00", "ttyS4");
    }
    FakeDeviceTree devices;
};

TEST_F(ResolutionTree, EachNameTakesTheFirstSourceThatNamesIt) {
    PortsConfig config = parsePortsConfig("COM2=tcp:10.0.0.5:4001\nCOM3=/dev/ttyUSB0\n");
    auto environment = environmentOf({{"KVELT_COM3", "/dev/pts/9"}});
    struct Case {
        const char* name;
        const char* device;
        PortSource source;
    };
    const Case cases[] = {
        // The first adapter in by-id order (by name, not by node number).
        {"COM1", "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", PortSource::Adapter},
        {"COM2", "tcp:10.0.0.5:4001", PortSource::File},
        {"COM3", "/dev/pts/9", PortSource::Environment},  // the environment before the file
        {"COM4", "/dev/ttyS3", PortSource::Default},      // three adapters only
        {"/dev/ttyUSB7", "/dev/ttyUSB7", PortSource::Given},
    };
    for (const Case& c : cases) {
        PortChoice choice = resolvePortName(c.name, devices.tree(), config, environment);
        EXPECT_EQ(choice.device, c.device) << c.name;
        EXPECT_EQ(choice.source, c.source) << c.name;
    }
    // Without the file, COM2 is the second adapter; the third is the ACM modem.
    EXPECT_EQ(resolvePortName("COM2", devices.tree(), {}, environment).device,
              "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0");
    EXPECT_EQ(resolvePortName("COM3", devices.tree(), {}, environmentOf({})).device,
              "/dev/serial/by-id/usb-Maker_Modem_77-if00");
}

TEST(PortResolution, WithoutAdaptersTheBuiltInPorts) {
    FakeDeviceTree empty;
    for (int n = 1; n <= 4; ++n) {
        std::string name = "COM" + std::to_string(n);
        EXPECT_EQ(resolvePortName(name, empty.tree(), {}, environmentOf({})).device,
                  "/dev/ttyS" + std::to_string(n - 1));
    }
}

TEST(PortsConfig, ReadsDevicesAndAllowancesAndSetsAsideWhatItDoesNotKnow) {
    PortsConfig config = parsePortsConfig(
        "# ports\n"
        "  COM1 = /dev/serial/by-id/usb-X_Y_1-if00 \r\n"
        "COM2=tcp:[::1]:4001\n"
        "COM2.allowance-ms=120\n"
        "COM5=/dev/ttyS9\n"
        "COM3.allowance-ms=fast\n"
        "COM4\n"
        "\n");
    EXPECT_EQ(config.devices[0], "/dev/serial/by-id/usb-X_Y_1-if00");
    EXPECT_EQ(config.devices[1], "tcp:[::1]:4001");
    EXPECT_EQ(config.allowanceMs[1], 120u);
    EXPECT_FALSE(config.allowanceMs[0]);
    EXPECT_TRUE(config.devices[2].empty() && config.devices[3].empty());
    EXPECT_EQ(config.problems, (std::vector<std::string>{"line 5: COM5=/dev/ttyS9",
                                                         "line 6: COM3.allowance-ms=fast", "line 7: COM4"}));

    // What it writes, it reads back the same.
    PortsConfig again = parsePortsConfig(formatPortsConfig(config));
    EXPECT_EQ(again.devices, config.devices);
    EXPECT_EQ(again.allowanceMs, config.allowanceMs);
    EXPECT_TRUE(again.problems.empty());

    // The allowance belongs to the name, whichever source gives its device.
    FakeDeviceTree empty;
    EXPECT_EQ(resolvePortName("COM2", empty.tree(), config, environmentOf({{"KVELT_COM2", "tcp:h:1"}}))
                  .allowanceMs,
              120u);
    EXPECT_FALSE(resolvePortName("COM1", empty.tree(), config, environmentOf({})).allowanceMs);
}

TEST_F(ResolutionTree, ResolverReadsThePortsFileAndAGivenDeviceStandsForEveryName) {
    devices.write("work/kvelt-ports.conf", "COM1=/dev/ttyACM0\n");
    PortResolver resolver(devices.tree(), environmentOf({}), devices.onDisk("work/kvelt-ports.conf"));
    EXPECT_EQ(resolver.resolve("COM1").device, "/dev/ttyACM0");
    EXPECT_EQ(resolver.resolve("COM1").source, PortSource::File);

    resolver.giveDeviceForThisRun("tcp:127.0.0.1:4001");
    EXPECT_EQ(resolver.resolve("COM1").device, "tcp:127.0.0.1:4001");
    EXPECT_EQ(resolver.resolve("COM4").device, "tcp:127.0.0.1:4001");
}

TEST_F(ResolutionTree, TableListsDevicesWithDriversAndWhatEachNameMeans) {
    devices.addNode("ttyUSB2", "pl2303");   // no by-id name
    devices.addNode("ttyS0");
    devices.write("sys/class/tty/ttyS0/type", "4\n");   // a chip is there
    devices.addNode("ttyS1");
    devices.write("sys/class/tty/ttyS1/type", "0\n");   // registered, nothing behind it
    PortResolver resolver(devices.tree(), environmentOf({}), devices.onDisk("none.conf"));
    PortTable table = readPortTable(resolver);

    std::vector<std::string> listed;
    for (const SerialDevice& device : table.devices)
        listed.push_back(device.node + " " + device.driver + " " + device.byId);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "/dev/ttyS4  pci-Other_Card_9-if00",
                          "/dev/ttyUSB0 ftdi_sio usb-1a86_USB_Serial-if00-port0",
                          "/dev/ttyUSB1 ch341-uart usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0",
                          "/dev/ttyACM0 cdc_acm usb-Maker_Modem_77-if00",
                          "/dev/ttyS0  ",
                          "/dev/ttyUSB2 pl2303 ",
                      }));
    EXPECT_EQ(portMeaning(table.ports[1]), "COM2 — FT232R USB UART (A10K3ZQ1)");
    EXPECT_EQ(table.ports[1].node, "/dev/ttyUSB1");
    EXPECT_EQ(portMeaning(table.ports[3]), "COM4 — /dev/ttyS3");
}

}  // namespace
}  // namespace kvelt
