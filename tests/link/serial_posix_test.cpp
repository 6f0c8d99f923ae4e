#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "link/exchange.h"
#include "link/link_fakes.h"
#include "link/serial_port.h"

namespace kvelt {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

long elapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A pseudo-terminal: the test holds the master side and plays the meter; the port under
// test opens the slave side like a serial device.
struct Pty : ::testing::Test {
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        termios raw{};
        ASSERT_EQ(tcgetattr(master, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
        devicePath = ptsname(master);
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }

    std::unique_ptr<SerialPort> openedPort(uint32_t interCharMs = 15) {
        auto port = makePosixSerialPort();
        EXPECT_TRUE(port->open(devicePath));
        EXPECT_TRUE(port->setLine(9600));
        EXPECT_TRUE(port->setTimeouts(interCharMs));
        return port;
    }
    void meterSends(std::string_view bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string meterReceives(std::size_t count) {
        std::string got;
        while (got.size() < count) {
            pollfd entry{master, POLLIN, 0};
            if (::poll(&entry, 1, 1000) <= 0) break;
            char chunk[256];
            ssize_t n = ::read(master, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    int master = -1;
    std::string devicePath;
};

TEST_F(Pty, BytesWrittenArriveUnchanged) {
    auto port = openedPort();
    const std::string frame("\x01R\x02" "1:2\x03" "F4\r\n\xFF\x00", 12);
    EXPECT_EQ(port->write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), 12);
    EXPECT_EQ(meterReceives(frame.size()), frame);
}

TEST_F(Pty, ReadsBytesRawAndAppendsWithoutReset) {
    auto port = openedPort();
    testing::RecordingMessages messages;
    auto link = std::make_unique<LinkState>();
    link->port = port.get();
    link->open = true;
    link->requestLength = 0;

    meterSends(std::string("\r\n\x03\x7F\xFF" "ab", 7));  // no translation of CR, LF or 0xFF
    exchangeFrame(*link, false, 7);
    meterSends("cdefg");
    exchangeFrame(*link, false, 5);
    ASSERT_EQ(link->receivedCount, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), 12),
              std::string("\r\n\x03\x7F\xFF" "abcdefg", 12));
}

TEST_F(Pty, ReadWithoutBytesEndsAtItsTotalTimeout) {
    auto port = openedPort();
    uint8_t buffer[20];
    auto start = Clock::now();
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0);
    long ms = elapsedMs(start);
    EXPECT_GE(ms, 2 * 20 + 100 - 2);
    EXPECT_LT(ms, 1000);
}

TEST_F(Pty, ReplyIsCutAtAGapLongerThanTheInterCharacterTimeout) {
    auto port = openedPort(15);
    std::thread meter([&] {
        meterSends("first");
        std::this_thread::sleep_for(80ms);
        meterSends("second");
    });
    uint8_t buffer[200];
    auto start = Clock::now();
    long got = port->read(buffer, sizeof buffer);
    long ms = elapsedMs(start);
    meter.join();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got > 0 ? got : 0), "first");
    EXPECT_LT(ms, 80);  // ended by the gap, long before the 500 ms total

    got = port->read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got > 0 ? got : 0), "second");
}

TEST_F(Pty, ReadEndsWhenAllAskedBytesHaveCome) {
    auto port = openedPort();
    meterSends("0123456789");
    uint8_t buffer[4];
    auto start = Clock::now();
    EXPECT_EQ(port->read(buffer, sizeof buffer), 4);
    EXPECT_LT(elapsedMs(start), 100);
}

TEST_F(Pty, WriteHeldBackByFlowControlEndsAtItsTotalTimeout) {
    // Flow control is left as the device had it: with IXON on, the meter's XOFF stops output.
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(probe, &settings), 0);
    settings.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(probe, TCSANOW, &settings), 0);
    ::close(probe);

    auto port = openedPort();
    meterSends("\x13");
    std::this_thread::sleep_for(20ms);  // the line discipline takes the XOFF in
    const uint8_t frame[10] = {};
    auto start = Clock::now();
    long written = port->write(frame, sizeof frame);
    long ms = elapsedMs(start);
    EXPECT_LT(written, 10);
    EXPECT_GE(written, 0);
    EXPECT_GE(ms, 2 * 10 + 100 - 2);
    EXPECT_LT(ms, 1000);
}

TEST_F(Pty, SecondOpenerIsRefused) {
    auto first = makePosixSerialPort();
    ASSERT_TRUE(first->open(devicePath));
    auto second = makePosixSerialPort();
    EXPECT_FALSE(second->open(devicePath));
    first->close();
    EXPECT_TRUE(second->open(devicePath));
}

TEST_F(Pty, LineSettingsAreRawAndKeepFlowControl) {
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(probe, &before), 0);
    before.c_iflag |= IXON | IXOFF | ICRNL;
    before.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_oflag |= OPOST;
    ASSERT_EQ(tcsetattr(probe, TCSANOW, &before), 0);
    ::close(probe);

    auto port = openedPort();
    EXPECT_FALSE(port->setLine(4800));
    port->close();  // the settings stay with the device
    probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios after{};
    ASSERT_EQ(tcgetattr(probe, &after), 0);
    ::close(probe);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(after.c_iflag & ICRNL, 0u);
    EXPECT_EQ(after.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
}

TEST(SerialLinkOnMissingDevice, ShowsOnlyThePortMessage) {
    setenv("KVELT_COM3", "/nonexistent/kvelt-line", 1);
    auto port = makePosixSerialPort();
    testing::RecordingMessages messages;
    auto link = std::make_unique<LinkState>();
    link->port = port.get();
    EXPECT_FALSE(openSerialLink(*link, messages, "COM3", 9600, 15));
    unsetenv("KVELT_COM3");
    // The operator's message; the cause follows on its second line.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].starts_with("\xCD\xE5 \xEE\xF2\xEA\xF0\xFB\xF2 \xF1\xEEmport\n"));
    EXPECT_FALSE(link->open);
}

TEST_F(Pty, SerialLinkOpensOnAPty) {
    setenv("KVELT_COM4", devicePath.c_str(), 1);
    auto port = makePosixSerialPort();
    testing::RecordingMessages messages;
    auto link = std::make_unique<LinkState>();
    link->port = port.get();
    EXPECT_TRUE(openSerialLink(*link, messages, "COM4", 115200, 10));  // RTS fails on a pty; no matter
    unsetenv("KVELT_COM4");
    EXPECT_TRUE(messages.shown.empty());
    closeSerialLink(*link);
    EXPECT_TRUE(port->open(devicePath));  // released
}

}  // namespace
}  // namespace kvelt
