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
    PortsConfig config;
    config.devices = {"", "tcp:10.0.0.5:4001", "/dev/ttyUSB0", ""};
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

TEST(PortResolution, TheAllowanceBelongsToTheName) {
    PortsConfig config;
    config.devices[1] = "tcp:[::1]:4001";
    config.allowanceMs[1] = 120;

    // The allowance belongs to the name, whichever source gives its device.
    FakeDeviceTree empty;
    EXPECT_EQ(resolvePortName("COM2", empty.tree(), config, environmentOf({{"KVELT_COM2", "tcp:h:1"}}))
                  .allowanceMs,
              120u);
    EXPECT_FALSE(resolvePortName("COM1", empty.tree(), config, environmentOf({})).allowanceMs);
}

TEST_F(ResolutionTree, ResolverTakesTheTableFromItsCallerAndAGivenDeviceStandsForEveryName) {
    int tableReads = 0;
    PortResolver resolver(devices.tree(), environmentOf({}), [&] {
        ++tableReads;
        PortsConfig config;
        config.devices[0] = "/dev/ttyACM0";
        config.allowanceMs[0] = 70;
        return config;
    });
    EXPECT_EQ(resolver.resolve("COM1").device, "/dev/ttyACM0");
    EXPECT_EQ(resolver.resolve("COM1").source, PortSource::File);
    EXPECT_EQ(tableReads, 2);  // read again on every resolve: the dialog may have changed it
    // A device path needs no table.
    EXPECT_EQ(resolver.resolve("/dev/ttyUSB7").device, "/dev/ttyUSB7");
    EXPECT_EQ(tableReads, 2);

    // A device for this run takes its own allowance, never COMn's of the file.
    resolver.giveDeviceForThisRun("tcp:127.0.0.1:4001");
    EXPECT_EQ(resolver.resolve("COM1").device, "tcp:127.0.0.1:4001");
    EXPECT_EQ(resolver.resolve("COM4").device, "tcp:127.0.0.1:4001");
    EXPECT_FALSE(resolver.resolve("COM1").allowanceMs);
    resolver.giveDeviceForThisRun("tcp:127.0.0.1:4001", 90);
    EXPECT_EQ(resolver.resolve("COM1").allowanceMs, 90u);
    EXPECT_EQ(tableReads, 2);
}

TEST_F(ResolutionTree, TableListsDevicesWithDriversAndWhatEachNameMeans) {
    devices.addNode("ttyUSB2", "pl2303");   // no by-id name
    devices.addNode("ttyS0");
    devices.write("sys/class/tty/ttyS0/type", "4\n");   // a chip is there
    devices.addNode("ttyS1");
    devices.write("sys/class/tty/ttyS1/type", "0\n");   // registered, nothing behind it
    PortResolver resolver(devices.tree(), environmentOf({}), {});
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
