#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "link/serial_port.h"
#include "sim/meter_config.h"
#include "sim/meter_line.h"
#include "support/test_times.h"
#include "ui/window_fixture.h"

namespace kvelt::test {

// The window on headless controls with COM1 wired to a virtual meter line on a
// pseudo-terminal, through the real serial port. The meters' clocks follow the test's
// clock, which stands at 2024-03-05 10:07:03 in a time zone without daylight saving.
class LineWindowTest : public WindowTest {
protected:
    ScopedTimeZone zone{"UTC0"};
    std::unique_ptr<SerialPort> port = makePosixSerialPort();
    std::unique_ptr<MeterLine> line;
    std::string dataFolder = folder / "data";

    void SetUp() override {
        clock.set(at(2024, 3, 5, 10, 7, 3));
        ws.link.port = port.get();
        std::filesystem::create_directory(dataFolder);
    }

    void TearDown() override {
        ::unsetenv("KVELT_COM1");
        ::unsetenv("KVELT_COM2");
        if (line) line->stop();
    }

    int32_t at(int year, int month, int day, int hour, int minute, int second) {
        BrokenTime time = test::timeOf(year, month, day, hour, minute, second);
        return clock.toCalendar(time);
    }

    void startLine(std::string_view json) {
        LineConfig config;
        std::string error;
        ASSERT_TRUE(parseLineConfig(json, config, error)) << error;
        line = std::make_unique<MeterLine>(config, &clock);
        ASSERT_TRUE(line->start(&error)) << error;
        ::setenv("KVELT_COM1", line->slavePath().c_str(), 1);
    }

    // Opens the window on COM1 with the work folder chosen through ":::".
    void openWindow(const std::string& workFolder) {
        window.open();
        controls.chooseItem(PortCombo, 0);
        controls.setFolderAnswer(workFolder);
        controls.click(FolderButton);
    }
    void openWindow() { openWindow(dataFolder); }

    std::string dayFolder() const { return dataFolder + "/P20240305"; }

    // A text as the protocol log stores it: every LF preceded by a CR.
    static std::string onDisk(std::string_view text) {
        std::string disk;
        for (char c : text) {
            if (c == '\n') disk += '\r';
            disk += c;
        }
        return disk;
    }

    static std::string fileText(const std::string& path) {
        std::vector<uint8_t> bytes = readBytes(path);
        return {bytes.begin(), bytes.end()};
    }

    // Files of the day folder named like exchange files.
    std::vector<std::string> exchangeFiles() const {
        std::vector<std::string> names;
        if (!exists(dayFolder())) return names;
        for (const std::string& name : namesIn(dayFolder()))
            if (name.starts_with("N")) names.push_back(name);
        return names;
    }

    SettingsRecord storedSettings() const {
        std::vector<uint8_t> bytes = readBytes(pathOf("kvelt.ini"));
        EXPECT_EQ(bytes.size(), SettingsRecord::FileSize);
        uint8_t image[SettingsRecord::FileSize] = {};
        std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof image), image);
        return decodeSettings(image);
    }
};

// A port on a line where nothing ever answers, without waiting for time-outs.
class SilentPort : public SerialPort {
public:
    bool open(const std::string&) override {
        ++opens;
        return true;
    }
    bool setLine(uint32_t) override { return true; }
    bool setTimeouts(uint32_t) override { return true; }
    bool raiseRts() override { return true; }
    long write(const uint8_t*, std::size_t count) override {
        ++writes;
        return static_cast<long>(count);
    }
    long read(uint8_t*, std::size_t) override { return 0; }
    void close() override { ++closes; }

    int opens = 0;
    int writes = 0;
    int closes = 0;
};

}  // namespace kvelt::test
