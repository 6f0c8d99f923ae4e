/*
 * Checks the tracing wrapper around a serial port and the port that reaches a serial server over
 * TCP. Traces go to a temporary file, which is read back as text and compared. For the network
 * tests a listener on the loopback address plays the server: it listens first, the port under test
 * connects, and only then does the test accept the connection. A second thread sends the reply in
 * timed pieces while the main thread waits in a read, so the pauses between pieces decide whether
 * one read returns the whole reply.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "link/byte_trace.h"
#include "link/exchange.h"
#include "link/link_fakes.h"
#include "link/serial_port.h"

namespace kvelt {
namespace {

// The rewind makes it legal to read a stream that was just written. Reading on until nothing comes
// leaves the stream at end of file, where C allows writing again, so a trace may go on after this
// call.
std::string traceText(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

TEST(ByteTrace, EveryByteEachWayWithItsTimeInTheSimulatorsFormat) {
    test::FakeSerialPort fake;
    fake.replies = {std::string("\x06", 1), std::string("(12)\r\n", 6)};
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TracingSerialPort port(fake, file);
    const uint8_t request[] = {0x01, 'R', '1', 0x02, 0xFF};
    uint8_t reply[16];
    EXPECT_EQ(port.write(request, sizeof request), 5);
    EXPECT_EQ(port.read(reply, sizeof reply), 1);
    EXPECT_EQ(port.read(reply, sizeof reply), 6);
    EXPECT_EQ(port.read(reply, sizeof reply), 0);  // nothing came: no line
    fake.writeSucceeds = false;
    EXPECT_EQ(port.write(request, sizeof request), -1);  // nothing went out: no line

    std::string text = traceText(file);
    // The hex column shows every byte, while the text column puts a dot for 01, 02, 06, FF, CR and
    // LF. The whole file must match, so a line for the empty read or the failed write would fail
    // the test.
    std::fclose(file);
    std::regex lines(R"( *(\d+\.\d{6}) -> 01 52 31 02 FF  \|\.R1\.\.\|
 *(\d+\.\d{6}) <- 06  \|\.\|
 *(\d+\.\d{6}) <- 28 31 32 29 0D 0A  \|\(12\)\.\.\|
)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, lines)) << text;
    EXPECT_LE(std::stod(match[1]), std::stod(match[2]));
    EXPECT_LE(std::stod(match[2]), std::stod(match[3]));
    // The time is given in nanoseconds: 1,500,000,000 becomes 1.500000, padded on the left to
    // twelve characters.
    EXPECT_EQ(formatTraceLine(1'500'000'000, true, "/?07\r"), "    1.500000 -> 2F 3F 30 37 0D  |/?07.|");
}

// A serial server on 127.0.0.1 that the test plays.
struct LocalServer {
    // The port number stays zero in the bind, so the system picks a free one, and getsockname
    // reads it back for the device name. Listening already here lets a client connect before
    // accept is called, which the tests need because they open and accept on one thread.
    LocalServer() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        device = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~LocalServer() {
        if (client >= 0) ::close(client);
        ::close(listener);
    }
    void accept() { client = ::accept(listener, nullptr, nullptr); }
    void send(std::string_view bytes) { ASSERT_EQ(::send(client, bytes.data(), bytes.size(), 0), ssize_t(bytes.size())); }
    int listener = -1;
    int client = -1;
    std::string device;
};

// A reply whose second segment comes 40 ms after the first: one read over the network with
// its allowance, two without it.
TEST(TcpSerialPort, TheNetworkAllowanceKeepsASegmentedReplyWhole) {
    // The pause is 40 ms. With the allowance a read waits 15 + 50 = 65 ms after a byte and gets
    // all 8 bytes; without it 15 ms run out and the first read ends with 5.
    for (uint32_t allowance : {50u, 0u}) {
        LocalServer server;
        auto port = makeLineSerialPort();
        ASSERT_TRUE(port->open(server.device));
        port->setDeliveryAllowance(allowance);
        server.accept();
        EXPECT_TRUE(port->setLine(115200));
        EXPECT_TRUE(port->setTimeouts(15));
        EXPECT_FALSE(port->raiseRts());

        const uint8_t request[] = {'/', '?', '0', '7', '\r'};
        EXPECT_EQ(port->write(request, sizeof request), 5);
        char got[8] = {};
        ASSERT_EQ(::recv(server.client, got, sizeof got, 0), 5);
        EXPECT_EQ(std::string(got, 5), "/?07\r");

        std::thread meter([&] {
            server.send("(7007");
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            server.send(")\r\n");
        });
        uint8_t reply[200];
        long first = port->read(reply, sizeof reply);
        // Joined before the second read, so that the last three bytes have been sent by the time
        // that read starts.
        meter.join();
        if (allowance > 0) {
            EXPECT_EQ(first, 8);
        } else {
            EXPECT_EQ(first, 5);
            EXPECT_EQ(port->read(reply, sizeof reply), 3);
        }
        // The server hangs up: a read ends with what there is, a write fails.
        ::close(server.client);
        // Keeps the destructor from closing the same descriptor a second time.
        server.client = -1;
        EXPECT_EQ(port->read(reply, sizeof reply), 0);
        port->close();
    }
}

// At 9600 Bd a serial server with a 64-byte buffer sends a long reply in pieces 67 ms apart,
// longer than the 50 ms allowance: the link opened at that speed waits out a piece all the
// same, and says so in the trace.
TEST(TcpSerialPort, ASlowLinesPiecesOfAReplyStayOneReply) {
    LocalServer server;
    auto line = makeLineSerialPort();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    TracingSerialPort traced(*line, file);
    LinkState link;
    link.port = &traced;
    // Opened through the tracing port, so that the note about the wait lands in the trace file.
    ASSERT_TRUE(openSerialLink(link, server.device, 9600, 15).opened());
    SerialPort* port = &traced;
    server.accept();
    EXPECT_NE(traceText(file).find("## " + server.device + ": serial server; after a byte a read waits 15 + 84 ms"),
              std::string::npos)
        << traceText(file);

    const std::string reply(200, 'x');
    std::thread meter([&] {
        // The 200 bytes go out as 64, 64, 64 and 8, with three pauses of 67 ms. That is more than
        // 15 + 50 = 65 ms but less than the 15 + 84 = 99 ms named in the trace, so a single read
        // must return them all.
        for (std::size_t at = 0; at < reply.size(); at += 64) {
            if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(67));
            server.send(std::string_view(reply).substr(at, 64));
        }
    });
    uint8_t got[300];
    long count = port->read(got, sizeof got);
    meter.join();
    EXPECT_EQ(count, static_cast<long>(reply.size()));
    closeSerialLink(link);
    std::fclose(file);
}

}  // namespace
}  // namespace kvelt
