/*
 * Checks the text file that says which device each COM name stands for: decoding it into a table
 * with warnings, encoding a table, updating the device lines of an existing text, and reading and
 * saving on disk. Most cases are rows of a table that run through one loop, with the row's
 * description printed on failure. Decoding is judged by what the port names finally resolve to, so
 * defaults are covered as well. The disk tests make sure that reading cannot hang and that a
 * failed save leaves the old file as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <future>
#include <string>
#include <vector>

#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "files/ports_file.h"
#include "link/port_resolution.h"
#include "support/disk_full_file_ops.h"

namespace kvelt {
namespace {

using Devices = std::array<std::string, PortNameCount>;

// What COM1..COM4 resolve to through a table, with no adapters and no environment.
std::vector<std::string> resolvedDevices(const PortsConfig& table) {
    // A root that does not exist offers no adapters, and the lookup passed below finds no
    // variable, so the result depends on the table and the built-in defaults alone.
    RootedDeviceTree none("/nonexistent-kvelt-tree");
    std::vector<std::string> devices;
    for (int n = 1; n <= PortNameCount; ++n)
        devices.push_back(resolvePortName("COM" + std::to_string(n), none, table,
                                          [](const std::string&) { return std::nullopt; })
                              .device);
    return devices;
}

// Warnings are compared as finished text, which pins their wording and line numbers along with
// their kind.
std::vector<std::string> warningTexts(const PortsFile& file) {
    std::vector<std::string> texts;
    for (const PortsFileWarning& warning : file.warnings) texts.push_back(portsFileWarningText(warning));
    return texts;
}

TEST(PortsFile, HarmlessEditorHabitsAreTakenAndEveryIgnoredLineIsNamed) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> devices;  // COM1..COM4 as resolved
        std::vector<std::string> warnings;
    };
    const std::vector<std::string> defaults = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
    const Case cases[] = {
        {"a byte-order mark and CR LF from a Windows editor",
         "\xEF\xBB\xBF" "COM1=tcp:127.0.0.1:4001\r\n# note\r\n",
         {"tcp:127.0.0.1:4001", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"},
         {}},
        {"com in lower case, spaces around '='",
         "com2=/dev/ttyUSB0\nCOM4 = /dev/null\n\tCom3\t=\t/dev/ttyACM0 \n",
         {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0", "/dev/null"},
         {}},
        {"a negative allowance",
         "COM3.allowance-ms=-5\n",
         defaults,
         {"line 1: COM3.allowance-ms=-5: the allowance must be a whole number of milliseconds from 0 to 99999; "
          "ignored"}},
        {"a port set twice: the later line counts, the earlier is named",
         "COM4=/dev/ttyUSB0\n\nCOM4=/dev/ttyUSB1\n",
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyUSB1"},
         {"line 1: COM4=/dev/ttyUSB0: set again on line 3, which counts; ignored"}},
        {"names, shapes and server ports that are not understood",
         "COM5=/dev/ttyS9\nCOM1\nCOM2=\nCOM3=tcp:host:112637\nCOM1=tcp:host\nCOM1.allowance-ms=100000\n",
         defaults,
         {"line 1: COM5=/dev/ttyS9: not COM1..COM4 or COMn.allowance-ms; ignored",
          "line 2: COM1: not NAME=VALUE; ignored", "line 3: COM2=: no value; ignored",
          "line 4: COM3=tcp:host:112637: the TCP port must be a number from 1 to 65535; ignored",
          "line 5: COM1=tcp:host: a serial server is written tcp:HOST:PORT, e.g. tcp:192.168.1.50:4001; ignored",
          "line 6: COM1.allowance-ms=100000: the allowance must be a whole number of milliseconds from 0 to "
          "99999; ignored"}},
    };
    for (const Case& c : cases) {
        PortsFile file = decodePortsFile(c.text);
        // Ignored lines do not make the file unreadable: the state is Read in each case, and the
        // lines that were understood still count.
        EXPECT_EQ(file.state, PortsFileState::Read) << c.what;
        EXPECT_EQ(resolvedDevices(file.table), c.devices) << c.what;
        EXPECT_EQ(warningTexts(file), c.warnings) << c.what;
    }
}

TEST(PortsFile, AllowancesBelongToTheirPortAndWhatIsEncodedDecodesTheSame) {
    PortsFile file = decodePortsFile("COM2=tcp:[::1]:4001\nCOM2.allowance-ms=120\ncom1.allowance-ms=0\n");
    EXPECT_EQ(file.table.allowanceMs[1], 120u);
    // Index 0 is COM1. An allowance of 0 is a set value and differs from none at all, which is
    // what COM3 has.
    EXPECT_EQ(file.table.allowanceMs[0], 0u);
    EXPECT_FALSE(file.table.allowanceMs[2]);

    std::string text = encodePortsFile(file.table);
    // Lines come out in port order with upper-case names, whatever the order and case of the
    // input, and a port's device precedes its allowance. COM3 and COM4 have nothing set and get no
    // line.
    EXPECT_EQ(text,
              "# Which device each port name of the window means (written by kvelt).\n"
              "COM1.allowance-ms=0\nCOM2=tcp:[::1]:4001\nCOM2.allowance-ms=120\n");
    PortsFile again = decodePortsFile(text);
    EXPECT_EQ(again.table.devices, file.table.devices);
    EXPECT_EQ(again.table.allowanceMs, file.table.allowanceMs);
    EXPECT_TRUE(again.warnings.empty());
}

TEST(PortsFile, UpdateSetsTheDeviceLinesAndKeepsEveryOtherLine) {
    struct Case {
        const char* what;
        std::string oldText;
        // An empty string stands for the default, so that port ends up with no device line.
        Devices devices;
        std::string expected;
    };
    const std::string header = "# Which device each port name of the window means (written by kvelt).\n";
    // In the fourth case COM1 loses its line, the first COM3 line takes /dev/c and the second
    // goes. The last line had no line end and gets one before COM4 is added. In the last case the
    // replaced line ends in a plain LF while the untouched comment keeps its CR LF.
    const Case cases[] = {
        {"no file yet", "", {"", "/dev/ttyUSB0", "", ""}, header + "COM2=/dev/ttyUSB0\n"},
        {"all defaults, no file yet", "", {}, header},
        {"a port's line is replaced in its place; comments, allowances and unknown lines stay",
         "# mine\nCOM2=/dev/ttyS1\nCOM2.allowance-ms=80\nCOM7=x\n", {"", "tcp:10.0.0.5:4001", "", ""},
         "# mine\nCOM2=tcp:10.0.0.5:4001\nCOM2.allowance-ms=80\nCOM7=x\n"},
        {"a port set back to the default loses its line, a repeated line goes, a new one is added",
         "COM1 = /dev/ttyUSB0\r\nCOM3=/dev/a\nCOM3=/dev/b\nCOM4.allowance-ms=90", {"", "", "/dev/c", "/dev/d"},
         "COM3=/dev/c\nCOM4.allowance-ms=90\nCOM4=/dev/d\n"},
        {"the lines the reader takes are the lines the writer replaces; the mark stays",
         "\xEF\xBB\xBF" "com1=/dev/a\r\n# x\r\n", {"/dev/b", "", "", ""},
         "\xEF\xBB\xBF" "COM1=/dev/b\n# x\r\n"},
    };
    for (const Case& c : cases) {
        std::string text = updatedPortsFile(c.oldText, c.devices);
        EXPECT_EQ(text, c.expected) << c.what;
        // Reading the new text must give exactly the devices asked for, so a leftover line that
        // still counted would be caught.
        EXPECT_EQ(decodePortsFile(text).table.devices, c.devices) << c.what;
    }
}

// Reads the file on a thread of its own, so that a read that blocks fails the test instead of
// holding it.
PortsFile readWithin(FileOps& files, const std::string& path) {
    // The path is copied into the task but the file operations are held by reference, so they must
    // outlive the thread.
    auto reading = std::async(std::launch::async, [&files, path] { return readPortsFile(files, path); });
    // Returning after a timeout would hang as well, because the destructor of a future from
    // std::async waits for its task. That is why the program is ended here.
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path << " did not end";
        std::abort();  // the blocked thread cannot be joined
    }
    return reading.get();
}

TEST(PortsFile, OnlyARegularFileOfBoundedSizeIsRead) {
    test::TempFolder folder;
    PosixFileOps disk;
    const std::string fifo = folder / "fifo.conf";
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = folder / "zero.conf";
    // A link to a device that never reaches an end: the type that matters is that of the target,
    // not of the link.
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string large = folder / "large.conf";
    test::writeBytes(large, std::vector<uint8_t>(PortsFileSizeLimit + 1, '#'));
    const std::string limit = folder / "limit.conf";
    std::string atLimit = "COM1=/dev/ttyUSB0\n";
    // The padding forms one long comment line after the COM1 line, so a file of exactly the limit
    // is still read and its setting taken; one byte more is too large.
    atLimit.resize(PortsFileSizeLimit, '#');
    test::writeBytes(limit, {atLimit.begin(), atLimit.end()});
    std::filesystem::create_directory(folder / "folder.conf");

    struct Case {
        std::string path;
        PortsFileState state;
        std::string com1;
    };
    const Case cases[] = {
        {fifo, PortsFileState::NotRegular, ""},
        {zero, PortsFileState::NotRegular, ""},
        {folder / "folder.conf", PortsFileState::NotRegular, ""},
        {large, PortsFileState::TooLarge, ""},
        {limit, PortsFileState::Read, "/dev/ttyUSB0"},
        {folder / "missing.conf", PortsFileState::Absent, ""},
    };
    for (const Case& c : cases) {
        PortsFile file = readWithin(disk, c.path);
        EXPECT_EQ(file.state, c.state) << c.path;
        EXPECT_EQ(file.table.devices[0], c.com1) << c.path;
    }
    EXPECT_EQ(portsFileStateText(PortsFileState::NotRegular), "not a regular file; ignored");
}

TEST(PortsFile, SavingKeepsTheFileOrReplacesItWhole) {
    test::TempFolder folder;
    const std::string path = folder / "kvelt-ports.conf";
    const std::string old = "# mine\nCOM1=/dev/ttyS0\nCOM1.allowance-ms=120\n";
    test::writeBytes(path, {old.begin(), old.end()});
    PosixFileOps disk;

    DiskFullFileOps full(disk, 10);
    // Ten bytes are too few for the new text, so the save fails before the old file is touched.
    EXPECT_EQ(savePortDevices(full, path, {"", "/dev/ttyUSB0", "", ""}).status, FileResult::NotWritten);
    EXPECT_EQ(test::readText(path), old);
    EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"kvelt-ports.conf"});

    ASSERT_TRUE(savePortDevices(disk, path, {"", "/dev/ttyUSB0", "", ""}));
    // COM1 goes back to its default and loses its device line, but its allowance and the comment
    // stay, and COM2 is added at the end.
    EXPECT_EQ(test::readText(path), "# mine\nCOM1.allowance-ms=120\nCOM2=/dev/ttyUSB0\n");

}

}  // namespace
}  // namespace kvelt
