/*
 * Checks one exchange on the line against a fake port, from building the request to judging the
 * reply, and then the opening and closing of the link. The steps share LinkState: a builder fills
 * the request frame and its length, exchangeFrame sends it and appends what it reads to the reply
 * buffer, and classifyReply judges the bytes from blockStart up to receivedCount. With a request
 * length of zero an exchange only reads. Received bytes pile up across exchanges, so a test that
 * expects a fresh reply on the same link first sets the counters back.
 */
#include "link/exchange.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "link/link_fakes.h"
#include "link/requests.h"
#include "link/serial_port.h"

namespace kvelt {
namespace {

using test::FakeSerialPort;
using test::RecordingMessages;

std::string bytes(std::string_view text) {
    return std::string(text);
}

// The link with a fake port, ready to exchange.
struct FakeLink : ::testing::Test {
    // Marks the link open by hand, so exchanges run without openSerialLink and the fake's record
    // holds nothing but their own traffic. The link keeps a plain pointer to the port, which is
    // declared first and therefore outlives it.
    FakeLink() {
        link = std::make_unique<LinkState>();
        link->port = &port;
        link->open = true;
    }
    // Uses at(), so a frame that was never written throws and fails the test instead of reading
    // past the end of the list.
    std::string sent(std::size_t i = 0) const { return port.written.at(i); }

    FakeSerialPort port;
    std::unique_ptr<LinkState> link;
};

struct ChecksumCase {
    const char* name;
    // A plain function pointer, which the lambdas in the table convert to because they capture
    // nothing.
    void (*build)(LinkState&);
    std::string_view frame;
};

// The sum leaves out the leading SOH but counts STX and ETX. For the break request 'B' + ETX is
// 0x42 + 0x03 = 0x45, sent as the characters "45". The literals are split after an escape such as
// \x02 because a hex escape would otherwise swallow the digits that follow it.
TEST_F(FakeLink, ChecksummedFramesCarryTwoDigitsAndCr) {
    const ChecksumCase cases[] = {
        {"1:2", [](LinkState& l) { buildCommandRequest(l, "1:2"); }, "\x01R\x02" "1:2\x03" "F4\r"},
        {"0:1", [](LinkState& l) { buildCommandRequest(l, "0:1"); }, "\x01R\x02" "0:1\x03" "F2\r"},
        {"1:3", [](LinkState& l) { buildCommandRequest(l, "1:3"); }, "\x01R\x02" "1:3\x03" "F5\r"},
        {"break", [](LinkState& l) { buildBreakRequest(l); }, "\x01" "B\x03" "45\r"},
    };
    for (const auto& c : cases) {
        port.written.clear();
        c.build(*link);
        exchangeFrame(*link, true, 200);
        ASSERT_EQ(port.written.size(), 1u) << c.name;
        EXPECT_EQ(sent(), bytes(c.frame)) << c.name;
        // The stored length grows by the three trailer bytes: the break request is built with 3
        // bytes and ends with 6.
        EXPECT_EQ(link->requestLength, static_cast<int32_t>(c.frame.size())) << c.name;
    }
}

// With CR and 0xFF counted, the sum would be 0x161 and the digits "61" instead of "55".
TEST_F(FakeLink, CrAndFfInTheBodyAreSentButNotSummed) {
    const uint8_t body[] = {Soh, 'R', Cr, 0xFF, Etx};
    std::memcpy(link->requestFrame, body, sizeof body);
    link->requestLength = sizeof body;
    exchangeFrame(*link, true, 10);
    // 'R' + ETX = 0x55
    EXPECT_EQ(sent(), bytes(std::string_view("\x01R\r\xFF\x03" "55\r", 8)));
}

TEST_F(FakeLink, SignOnGoesWithoutChecksum) {
    buildSignOnRequest(*link, "05");
    exchangeFrame(*link, false, 20);
    EXPECT_EQ(sent(), "/?05\r");
    // The last argument of exchangeFrame is the most that a read may ask for, and it reaches the
    // port as given while the reply buffer has room.
    EXPECT_EQ(port.readSizes, std::vector<std::size_t>{20});
}

TEST_F(FakeLink, FrameWhoseTrailerWouldNotFitIsNotSent) {
    // The trailer takes three bytes, so 98 + 3 = 101 exceeds the 100-byte frame. Nothing is sent,
    // nothing is read, and the stored length stays as it was.
    link->requestLength = 98;
    exchangeFrame(*link, true, 20);
    EXPECT_TRUE(port.written.empty());
    EXPECT_TRUE(port.readSizes.empty());
    EXPECT_EQ(link->requestLength, 98);

    link->requestLength = 97;  // exactly fills the 100 bytes
    exchangeFrame(*link, true, 20);
    ASSERT_EQ(port.written.size(), 1u);
    EXPECT_EQ(sent().size(), 100u);
    EXPECT_EQ(sent().back(), '\r');
}

TEST_F(FakeLink, FailedOrPartWrittenFrameReadsNothing) {
    // A write that fails, and one whose time-out ends it after part of the frame.
    for (bool fails : {true, false}) {
        port.writeSucceeds = !fails;
        // The complete break request has 6 bytes, so taking 4 of them is a part write.
        port.writeTakes = fails ? SIZE_MAX : 4;
        // This ACK would be judged Ok if it were read, so NoReply below shows that it was left
        // alone.
        port.replies = {"\x06\r"};
        link->receivedCount = 0;
        buildBreakRequest(*link);
        exchangeFrame(*link, true, 20);
        EXPECT_TRUE(port.readSizes.empty()) << fails;
        EXPECT_EQ(link->receivedCount, 0u) << fails;
        EXPECT_EQ(classifyReply(*link), ReplyStatus::NoReply) << fails;
    }
}

TEST_F(FakeLink, ReadsWithoutResetAppend) {
    port.replies = {"1234567", "89abc"};
    // No request to send, so both exchanges only read: 7 bytes, then 5 more put behind them.
    link->requestLength = 0;
    exchangeFrame(*link, false, 200);
    exchangeFrame(*link, false, 200);
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(link->receivedCount, 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), 12), "123456789abc");
}

TEST_F(FakeLink, ReadLeavesRoomForTheTerminatingZero) {
    link->requestLength = 0;
    port.replies = {std::string(3000, 'x')};
    // Leaves 100 free bytes. One is kept for the zero, so the read asks for 99 although 2300 were
    // allowed.
    link->receivedCount = LinkState::ReplySize - 100;
    exchangeFrame(*link, false, 2300);
    EXPECT_EQ(port.readSizes.back(), 99u);
    EXPECT_EQ(link->receivedCount, LinkState::ReplySize - 1);

    exchangeFrame(*link, false, 2300);  // no room left: no read
    EXPECT_EQ(port.readSizes.size(), 1u);
    EXPECT_EQ(link->receivedCount, LinkState::ReplySize - 1);
}

// The replies below: STX ( 5 ) ETX sums to 0x8B.
struct ClassifyCase {
    std::string_view reply;
    // Index in the reply where the judged block begins; bytes before it belong to earlier reads.
    uint32_t blockStart;
    ReplyStatus expected;
};

// ACK and NAK are looked for in the last byte but one, before any checksum, so "\x06\r" is whole
// with two bytes. Otherwise the last three bytes are two digits and a terminator, and the sum runs
// over what precedes them: in "\x31" "31\r" only 0x31 is summed. One to three bytes without ACK or
// NAK leave nothing to sum and count as a mismatch.
TEST_F(FakeLink, ClassifiesReplies) {
    using namespace std::string_view_literals;
    const ClassifyCase cases[] = {
        {""sv, 0, ReplyStatus::NoReply},
        {"\x02(5)\x03" "8B\r"sv, 0, ReplyStatus::Ok},
        {"\x02(5)\x03" "8B?"sv, 0, ReplyStatus::Ok},         // terminator not examined
        {"\x02(5)\x03" "8C\r"sv, 0, ReplyStatus::ChecksumMismatch},
        {"\x02(5)\x03" "9B\r"sv, 0, ReplyStatus::ChecksumMismatch},
        {"\x02(5)\x03" "NB\r"sv, 0, ReplyStatus::Ok},        // "8" + 22
        {"\x02(5)\x03" "8X\r"sv, 0, ReplyStatus::Ok},        // "B" + 22
        {"\x02(5)\x03" "8b\r"sv, 0, ReplyStatus::ChecksumMismatch},  // lower case is no digit
        {"\x06\r"sv, 0, ReplyStatus::Ok},
        {"garbage\x06?"sv, 0, ReplyStatus::Ok},
        {"\x15\r"sv, 0, ReplyStatus::RequestRejected},
        {"\x02(5)\x03" "8\x15\r"sv, 0, ReplyStatus::RequestRejected},
        {"A"sv, 0, ReplyStatus::ChecksumMismatch},
        {"AB"sv, 0, ReplyStatus::ChecksumMismatch},
        {"ABC"sv, 0, ReplyStatus::ChecksumMismatch},
        {"\x31" "31\r"sv, 0, ReplyStatus::Ok},               // four bytes: checksum of the first only
        {"\x31" "32\r"sv, 0, ReplyStatus::ChecksumMismatch},
        {"\r" "00\r"sv, 0, ReplyStatus::Ok},                 // CR skipped
        {"junk\x02(5)\x03" "8B\r"sv, 4, ReplyStatus::Ok},     // only the block from blockStart counts
        {"junk\x02(5)\x03" "8B\r"sv, 0, ReplyStatus::ChecksumMismatch},
        {"\x02(5)\x03" "8B\r"sv, 8, ReplyStatus::NoReply},         // nothing new since blockStart
        {"xx\x06" "Z"sv, 3, ReplyStatus::Ok},                // the ACK before the last byte lies before the block
    };
    for (const auto& c : cases) {
        // Clears what a longer reply of an earlier case left behind, so each case is judged on its
        // own bytes.
        std::memset(link->replyBuffer, 0, sizeof link->replyBuffer);
        std::memcpy(link->replyBuffer, c.reply.data(), c.reply.size());
        link->receivedCount = static_cast<uint32_t>(c.reply.size());
        link->blockStart = c.blockStart;
        EXPECT_EQ(classifyReply(*link), c.expected) << ::testing::PrintToString(std::string(c.reply));
    }
}

TEST_F(FakeLink, SecondReadIsJudgedFromBlockStart) {
    port.replies = {"\x02(5)", "\x02(5)\x03" "8B\r"};
    buildCommandRequest(*link, "1:2");
    exchangeFrame(*link, true, 200);
    EXPECT_EQ(classifyReply(*link), ReplyStatus::ChecksumMismatch);

    // Moves the block past the 4 bytes already judged. The request length must be zeroed as well,
    // or the next exchange would send the request again. The second read brings 8 bytes, 12 in
    // all, and only those 8 are judged.
    link->blockStart = link->receivedCount;
    link->requestLength = 0;
    exchangeFrame(*link, false, 200);
    EXPECT_EQ(port.written.size(), 1u);
    EXPECT_EQ(link->receivedCount, 12u);
    EXPECT_EQ(classifyReply(*link), ReplyStatus::Ok);

    // The block now starts where the received bytes end, so silence counts as no reply rather than
    // as the good frame judged before.
    link->blockStart = link->receivedCount;
    exchangeFrame(*link, false, 200);  // silence
    EXPECT_EQ(classifyReply(*link), ReplyStatus::NoReply);
}

// A two-wire line hands the request back before the reply: the echo is dropped, and only an
// exact copy of the request is taken for one.
TEST_F(FakeLink, TheRequestsEchoAtTheHeadOfTheReadIsDropped) {
    const std::string request = "\x01R\x02" "1:2\x03" "F4\r";
    const std::string reply = "\x02(5)\x03" "8B\r";
    struct Case {
        const char* name;
        std::string line;
        std::string kept;
        ReplyStatus status;
    };
    const Case cases[] = {
        {"echo, then the reply", {request + reply}, reply, ReplyStatus::Ok},
        {"echo of a silent meter", {request}, "", ReplyStatus::NoReply},
        {"a reply without echo", {reply}, reply, ReplyStatus::Ok},
        {"a garbled echo stays", {"\x01R\x02" "1:3\x03" "F4\r" + reply}, "\x01R\x02" "1:3\x03" "F4\r" + reply,
         ReplyStatus::ChecksumMismatch},
    };
    for (const Case& c : cases) {
        port.replies = {c.line};
        // Starts each case with an empty buffer, so the echo can only lie at the head of this
        // read.
        link->receivedCount = link->blockStart = 0;
        buildCommandRequest(*link, "1:2");
        exchangeFrame(*link, true, 200);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), link->receivedCount), c.kept) << c.name;
        EXPECT_EQ(classifyReply(*link), c.status) << c.name;
    }
}

TEST_F(FakeLink, AnEchoThatFillsTheReadIsMadeUpByReadingOn) {
    const std::string request = "\x01R\x02" "1:2\x03" "F4\r";
    const std::string reply = "\x02(5)\x03" "8B\r";
    port.replies = {request + reply};
    buildCommandRequest(*link, "1:2");
    // The request is 10 bytes long, so a read of 12 holds the echo and 2 bytes of the reply. After
    // the echo is dropped a second read asks for the 10 bytes it had used up, and brings the other
    // 6.
    exchangeFrame(*link, true, 12);  // the echo and two bytes of the reply fill it
    EXPECT_EQ(port.readSizes, (std::vector<std::size_t>{12, request.size()}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), link->receivedCount), reply);
}

// The tail of a reply given up comes late, just before the reply to the repeated request.
// The read takes both, and the judge refuses the block, as it would the tail alone; the
// reply must not stay behind, where the next request would take it for its own.
TEST_F(FakeLink, TheLateTailOfAReplyGivenUpIsNeverTakenForAWholeFrame) {
    // The tail ends like a frame, with ETX, digits and CR, but has no STX. The read must therefore
    // go on past it and take the reply too, yet stop before the next one in the queue.
    const std::string tail = "0000001661EE05)\x03" "95\r";
    const std::string reply = "\x02(5)\x03" "8B\r";
    const std::string next = "\x02(4711)\x03" "C4\r";
    port.piecesWithinGap = true;
    port.replies = {tail, reply, next};
    buildCommandRequest(*link, "1:2");
    exchangeFrame(*link, true, 200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), link->receivedCount), tail + reply);
    EXPECT_EQ(classifyReply(*link), ReplyStatus::ChecksumMismatch);

    // Only with the reply already taken does the next request get its own answer here.
    link->receivedCount = link->blockStart = 0;
    buildCommandRequest(*link, "0:1");
    exchangeFrame(*link, true, 200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), link->receivedCount), next);
}

// A reply collected in more than one read is whole when its last frame ends, though the
// bytes of the later read hold no STX of their own.
TEST_F(FakeLink, AReplyReadOnFromItsBlockStartEndsWithItsLastFrame) {
    port.piecesWithinGap = true;
    port.replies = {"\x02(1)(2)", "(3)\x03" "8B\r", "\x02(next)"};
    buildCommandRequest(*link, "2:1");
    // The first piece has 7 bytes and the limit is 6, so its closing bracket is left for the
    // second read. That read must find the end of a frame whose STX lies before blockStart, and
    // must not run on into the piece after it. Only the collected bytes are compared; the checksum
    // is not judged.
    exchangeFrame(*link, true, 6);
    link->blockStart = link->receivedCount;
    link->requestLength = 0;
    exchangeFrame(*link, false, 200);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(link->replyBuffer), link->receivedCount),
              "\x02(1)(2)(3)\x03" "8B\r");
}

// Operator texts in code page 1251, spelt out byte by byte ("со" Cyrillic, "mport" Latin).
constexpr std::string_view PortNotOpened = "\xCD\xE5 \xEE\xF2\xEA\xF0\xFB\xF2 \xF1\xEEmport";
constexpr std::string_view LineNotSet =
    "\xCD\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED \xF0\xE5\xE6\xE8\xEC";
constexpr std::string_view TimeoutsNotSet = "\xCD\xE5 \xF3\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED timout";

struct OpenFailureCase {
    // Each row lets one step fail and the other two succeed, so the message can be traced to that
    // step.
    bool openOk, lineOk, timeoutsOk;
    std::string_view message;
    // Zero where the opening itself failed, as there is nothing to close; one where a later step
    // failed on an open port.
    int closes;
};

TEST(OpenSerialLink, EachFailureShowsItsMessageAndClosesWhatWasOpened) {
    const OpenFailureCase cases[] = {
        {false, true, true, PortNotOpened, 0},
        {true, false, true, LineNotSet, 1},
        {true, true, false, TimeoutsNotSet, 1},
    };
    for (const auto& c : cases) {
        // A new port for each case, so the count of closes starts from zero.
        FakeSerialPort port;
        port.openSucceeds = c.openOk;
        port.setLineSucceeds = c.lineOk;
        port.setTimeoutsSucceeds = c.timeoutsOk;
        auto link = std::make_unique<LinkState>();
        link->port = &port;
        LinkOpening opening = openSerialLink(*link, "/dev/null-port", 9600, 15);
        EXPECT_FALSE(opening.opened());
        EXPECT_EQ(linkOpeningMessage(opening), c.message);
        EXPECT_EQ(port.closeCount, c.closes);
        EXPECT_FALSE(link->open);
        // RTS must stay down on a link that did not come up.
        EXPECT_FALSE(port.rtsRaised);
    }
}

TEST(OpenSerialLink, OpensSetsUpAndRaisesRtsThenCloses) {
    FakeSerialPort port;
    auto link = std::make_unique<LinkState>();
    link->port = &port;
    LinkOpening opening = openSerialLink(*link, "/dev/some-port", 19200, 10);
    ASSERT_TRUE(opening.opened());
    EXPECT_EQ(linkOpeningMessage(opening), "");
    EXPECT_EQ(port.openedPath, "/dev/some-port");
    EXPECT_EQ(port.speed, 19200u);
    // The last argument of openSerialLink reaches the port as its time-out between characters.
    EXPECT_EQ(port.interChar, 10u);
    EXPECT_TRUE(port.rtsRaised);  // its failure does not matter
    EXPECT_TRUE(link->open);

    closeSerialLink(*link);
    EXPECT_EQ(port.closeCount, 1);
    EXPECT_FALSE(link->open);
}

// No port is set on the link here. The result has a status of its own but shows the same text as a
// port that would not open.
TEST(OpenSerialLink, WithoutPortShowsTheOpeningMessage) {
    auto link = std::make_unique<LinkState>();
    LinkOpening opening = openSerialLink(*link, "COM1", 9600, 15);
    EXPECT_EQ(opening.status, LinkOpenStatus::NoPort);
    EXPECT_EQ(linkOpeningMessage(opening), PortNotOpened);
}

}  // namespace
}  // namespace kvelt
