/*
 * Runs the POSIX serial port against a pseudo-terminal, so real termios settings, locks and
 * timeouts are exercised without hardware. The fixture opens the master side and keeps the slave's
 * path; a test then opens the port on that path and writes or reads the master as the meter would.
 * Several tests first change the slave's state through a separate descriptor, which has to happen
 * before the port opens, to show what opening repairs and what closing gives back. The last tests
 * go through openSerialLink, with the device named by an environment variable.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/exchange.h"
#include "link/link_fakes.h"
#include "link/serial_port.h"

namespace kvelt {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Fractions of a millisecond are dropped, so 139.9 ms reads as 139; the lower limits in the timing
// tests allow 2 ms for this.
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
        // On a pseudo-terminal these settings govern the slave side. Without raw mode the line
        // would echo the meter's bytes back to it and translate line ends before any port is open.
        termios raw{};
        ASSERT_EQ(tcgetattr(master, &raw), 0);
        cfmakeraw(&raw);
        ASSERT_EQ(tcsetattr(master, TCSANOW, &raw), 0);
        // ptsname returns a static buffer that a later call may overwrite, so the path is copied
        // into a string.
        devicePath = ptsname(master);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, and one test closes the master itself; -1 marks
        // both cases.
        if (master >= 0) ::close(master);
    }

    // Uses EXPECT because ASSERT can only return from a void function. After a failed step the
    // port is still handed back and the test goes on, already marked as failed.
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
    bool meterHasBytes() {
        pollfd entry{master, POLLIN, 0};
        return ::poll(&entry, 1, 100) > 0 && (entry.revents & POLLIN) != 0;
    }
    // Collects until count bytes have come, waiting at most a second for each chunk. If bytes are
    // missing it returns the shorter string instead of hanging, and the caller's comparison fails.
    // It may return more than count when more is waiting.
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
    test::RecordingMessages messages;
    auto link = std::make_unique<LinkState>();
    // The link borrows the port through a raw pointer. Locals are destroyed in reverse order, so
    // the port, declared first, outlives the link.
    link->port = port.get();
    link->open = true;
    link->requestLength = 0;

    meterSends(std::string("\r\n\x03\x7F\xFF" "ab", 7));  // no translation of CR, LF or 0xFF
    exchangeFrame(*link, false, 7);
    meterSends("cdefg");
    exchangeFrame(*link, false, 5);
    // The second exchange continues behind the first: 7 + 5 = 12 bytes, with "cdefg" directly
    // after "ab".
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
    // The total allowed is 2 ms for each byte asked for plus 100 ms: 2 * 20 + 100 = 140 ms.
    // Silence gives 0, not an error.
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
    // Joining before the next read ensures that "second" is already on the line, so that read
    // doesn't depend on the thread's timing.
    meter.join();
    // A failed read may return a negative count, which would become a huge string length; it is
    // turned into an empty string instead.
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
    // The total for 4 bytes would be 2 * 4 + 100 = 108 ms, so staying under 100 shows that the
    // full buffer ended the read. The other six bytes are left unread.
    EXPECT_LT(elapsedMs(start), 100);
}

// Sets input flags on the device before the port opens it, as an earlier user may have left them.
void leaveInputFlags(const std::string& devicePath, tcflag_t flags) {
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(probe, &settings), 0);
    settings.c_iflag |= flags;
    ASSERT_EQ(tcsetattr(probe, TCSANOW, &settings), 0);
    ::close(probe);
}

TEST_F(Pty, XoffFromTheLineIsDataAndHoldsNoOutputBack) {
    // With IXON left on, the 0x13 sent below would stop the port's output and be swallowed instead
    // of reaching the reader.
    leaveInputFlags(devicePath, IXON | IXOFF);
    auto port = openedPort();
    meterSends("\x13" "ab");
    std::this_thread::sleep_for(20ms);  // the line discipline takes the bytes in
    const uint8_t frame[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto start = Clock::now();
    EXPECT_EQ(port->write(frame, sizeof frame), 10);
    // A held-back write of 10 bytes would run to its total of 2 * 10 + 100 = 120 ms, so the limit
    // of 100 tells the two cases apart.
    EXPECT_LT(elapsedMs(start), 100);
    EXPECT_EQ(meterReceives(10), std::string(reinterpret_cast<const char*>(frame), 10));
    uint8_t buffer[3];
    ASSERT_EQ(port->read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "\x13" "ab");
}

TEST_F(Pty, WriteHeldBackOnAStoppedLineEndsAtItsTotalTimeout) {
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(tcflow(probe, TCOOFF), 0);  // the line stays stopped for the next opener
    ::close(probe);
    auto port = openedPort();
    const uint8_t frame[10] = {};
    auto start = Clock::now();
    long written = port->write(frame, sizeof frame);
    long ms = elapsedMs(start);
    // Running out of time is not a failure: the write reports the bytes taken so far, here fewer
    // than 10, and not -1.
    EXPECT_LT(written, 10);
    EXPECT_GE(written, 0);
    EXPECT_GE(ms, 2 * 10 + 100 - 2);
    EXPECT_LT(ms, 1000);
}

TEST_F(Pty, WriteFailingAfterSomeBytesFailsWhole) {
    auto port = openedPort();
    // Far more than the line takes in at once; the meter side hangs up while the rest waits.
    std::vector<uint8_t> frame(1 << 20, 'x');
    std::thread hangUp([&] {
        std::this_thread::sleep_for(100ms);
        ::close(master);
        // Keeps TearDown from closing the same number again, which might by then belong to another
        // descriptor.
        master = -1;
    });
    // By the rule of 2 ms a byte plus 100 ms this write could last about 35 minutes, so it is the
    // hang-up that ends it. The bytes already taken are not reported.
    long written = port->write(frame.data(), frame.size());
    hangUp.join();
    EXPECT_EQ(written, -1);
}

TEST_F(Pty, SecondOpenerIsRefused) {
    auto first = makePosixSerialPort();
    ASSERT_TRUE(first->open(devicePath));
    auto second = makePosixSerialPort();
    EXPECT_FALSE(second->open(devicePath));
    first->close();
    // The refused object stays usable: it opens the device as soon as the first port has let go.
    EXPECT_TRUE(second->open(devicePath));
}

// Whether the device is in exclusive mode, asked through a descriptor of the device.
int exclusiveMode(int fd) {
    // Starts at -1 so that a failed query matches neither 0 nor 1.
    int exclusive = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    return exclusive;
}

TEST_F(Pty, RefusedOpeningLeavesNoExclusiveModeBehind) {
    // Another program holds the port by its lock alone.
    int holder = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the open file description, so it conflicts with the port's own
    // opening even within one process.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    auto port = makePosixSerialPort();
    EXPECT_FALSE(port->open(devicePath));
    // Exclusive mode is a state of the terminal, not of a descriptor, so the holder can see
    // whether the refused port left it on. If it stayed on, later unprivileged openers would be
    // turned away.
    EXPECT_EQ(exclusiveMode(holder), 0);
    ::close(holder);

    // Once the holder is gone the port opens, holds the device exclusively and gives it back.
    ASSERT_TRUE(port->open(devicePath));
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe >= 0) {  // only a privileged opener gets past the exclusive mode
        EXPECT_EQ(exclusiveMode(probe), 1);
        port->close();
        // The probe still holds the device open, so the mode can't have ended through a last
        // close; closing the port has to clear it.
        EXPECT_EQ(exclusiveMode(probe), 0);
        ::close(probe);
    }
}

TEST_F(Pty, ClosingDiscardsOutputStillQueued) {
    // In packet mode the meter side learns of every flush of the port's output.
    int on = 1;
    // Each read of the master now starts with a status byte: zero before data, otherwise flags for
    // events such as a flush.
    ASSERT_EQ(::ioctl(master, TIOCPKT, &on), 0);
    auto port = openedPort();
    uint8_t packet[64];
    while (meterHasBytes()) ASSERT_GT(::read(master, packet, sizeof packet), 0);  // opening's own

    const uint8_t frame[3] = {'a', 'b', 'c'};
    // The packets from opening have been drained above, so a flush seen after this write comes
    // from closing.
    ASSERT_EQ(port->write(frame, sizeof frame), 3);  // not taken by the meter
    port->close();
    ASSERT_TRUE(meterHasBytes());
    ASSERT_GT(::read(master, packet, sizeof packet), 0);
    EXPECT_NE(packet[0] & TIOCPKT_FLUSHWRITE, 0);
}

TEST_F(Pty, LineSettingsAreRawWithoutSoftwareFlowControl) {
    int probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(probe, &before), 0);
    // Sets the opposite of what is checked below, except CRTSCTS, which is on before and must
    // still be on afterwards. A port that left the settings alone would fail.
    before.c_iflag |= IXON | IXOFF | IXANY | ICRNL;
    before.c_cflag |= CRTSCTS | PARENB | CSTOPB;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_oflag |= OPOST;
    ASSERT_EQ(tcsetattr(probe, TCSANOW, &before), 0);
    ::close(probe);

    auto port = openedPort();
    // An unsupported speed is refused and the earlier 9600 stays in force, as the B9600 check at
    // the end shows.
    EXPECT_FALSE(port->setLine(4800));
    port->close();  // the settings stay with the device
    probe = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios after{};
    ASSERT_EQ(tcgetattr(probe, &after), 0);
    ::close(probe);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
    EXPECT_EQ(after.c_cflag & CRTSCTS, static_cast<tcflag_t>(CRTSCTS));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B9600));
}

TEST(SerialLinkOnMissingDevice, ShowsOnlyThePortMessage) {
    // The variable names the device for COM3 and must be set before the link opens. It is removed
    // afterwards because the environment is shared by all tests in the process.
    setenv("KVELT_COM3", "/nonexistent/kvelt-line", 1);
    auto port = makePosixSerialPort();
    auto link = std::make_unique<LinkState>();
    link->port = port.get();
    LinkOpening opening = openSerialLink(*link, "COM3", 9600, 15);
    unsetenv("KVELT_COM3");
    // The operator's message; the cause follows on its second line.
    EXPECT_TRUE(linkOpeningMessage(opening).starts_with("\xCD\xE5 \xEE\xF2\xEA\xF0\xFB\xF2 \xF1\xEEmport\n"));
    EXPECT_FALSE(link->open);
}

TEST_F(Pty, SerialLinkOpensOnAPty) {
    setenv("KVELT_COM4", devicePath.c_str(), 1);
    auto port = makePosixSerialPort();
    auto link = std::make_unique<LinkState>();
    link->port = port.get();
    EXPECT_TRUE(openSerialLink(*link, "COM4", 115200, 10).opened());  // RTS fails on a pty; no matter
    unsetenv("KVELT_COM4");
    closeSerialLink(*link);
    // Opening the same port object again succeeds only if closeSerialLink really closed it and
    // gave up its hold on the device.
    EXPECT_TRUE(port->open(devicePath));  // released
}

}  // namespace
}  // namespace kvelt
