/*
 * Checks the viewing of a stored exchange file and the rewriting of its ratios through the
 * window's buttons, on files in the test's folder. A view takes the path from the file dialog,
 * checks the file's size and first three bytes, loads it into the shared profile buffer and fills
 * the edits and lists. A rewrite puts the edited ratios into the viewed image and stores it, so it
 * needs a completed view before it and uses that view up. The tests compare the buffer, the
 * messages and the bytes on disk to see how far a command went.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "common/cp1251.h"
#include "common/time_codecs.h"
#include "files/exchange_file.h"
#include "common/little_endian.h"
#include "ui/exchange_viewer.h"
#include "ui/window_fixture.h"

namespace kvelt::test {
namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The window's texts are in CP1251, so the expected ones are converted from the source's UTF-8
// before they are compared.
const std::string NotRecognised(std::string("Формат не определен"_cp));

// A header time of 2003-10-12 10:20:30.
BrokenTime headerClock() {
    BrokenTime time;
    // Years count from 1900 and months from 0: 103 is 2003 and 9 is October.
    time.yearSince1900 = 103;
    time.month = 9;
    time.dayOfMonth = 12;
    time.hour = 10;
    time.minute = 20;
    time.second = 30;
    return time;
}

// Builds exchange files in two ways: through the files layer, with real contents, and byte by
// byte, with a chosen size and header. The buffer helpers show whether a view has touched the
// profile buffer.
class ExchangeViewer : public WindowTest {
protected:
    void SetUp() override {
        window.open();
        // A line for the view to clear; without it an empty protocol list would prove nothing.
        controls.addLine(ProtocolList, "poll line");
    }

    // An exchange file as a poll stores it: header, one day of three records, the
    // readings record, written by the files layer.
    std::string storeExchangeFileOf(std::string_view name, int32_t serial, float kti, float ktu,
                                    int32_t mk, const double (&readings)[4]) {
        auto image = std::make_unique<ExchangeImage>();
        CurrentMeter polled;
        polled.serialNumber = serial;
        polled.kti = kti;
        polled.ktu = ktu;
        polled.mk = mk;
        // The body is laid out from the end of the header on: a time stamp, 12 floats in 48 bytes,
        // a second stamp, and four doubles in the last 32 bytes. The running offset ends as the
        // length of the file, so the readings must stay last.
        std::size_t at = ExchangeImage::HeaderSize;
        writeTimeStamp7(image->bytes + at, headerClock());
        at += TimeStamp7Size;
        // Three records of four values, rising from 0 to 2.75 in quarters, which a float holds
        // exactly.
        for (int slot = 0; slot < 3 * 4; ++slot, at += 4) putFloat(image->bytes + at, 0.25f * slot);
        writeTimeStamp7(image->bytes + at, headerClock());
        at += TimeStamp7Size;
        for (double reading : readings) {
            putDouble(image->bytes + at, reading);
            at += 8;
        }
        writeExchangeHeader(image->bytes, headerClock(), polled,
                            ExchangeImage::HasProfile | ExchangeImage::HasReadings, 30, 1);
        image->exchangeLength = static_cast<int32_t>(at);
        std::string path = pathOf(name);
        // The copy takes the terminating zero along.
        std::memcpy(image->exchangeFileName, path.c_str(), path.size() + 1);
        RecordingMessages messages;
        // An ASSERT returns without a value and so does not compile in a function that returns a
        // string; a failed store is reported here and the path is returned all the same.
        EXPECT_TRUE(storeExchangeFile(*image, disk, messages));
        return path;
    }

    // The readings are exact in binary, and KTI 2 times KTU 3 gives the factor 6 that the shown
    // values are checked against.
    std::string storeSample(std::string_view name = "N555031012.3AC") {
        return storeExchangeFileOf(name, 555, 2.0f, 3.0f, 4, {100.0, 2.5, 0.125, 7.0});
    }

    // A file of that size whose header passes the check, readings 1.0 to 4.0 at its end.
    std::string storeSized(std::string_view name, std::size_t size, uint8_t first = 0x20,
                           uint8_t second = 0x03, uint8_t third = 0x10) {
        // Made at least a header long so that the ratios at bytes 16 to 23 can be set even for a
        // 1-byte file; the resize below then cuts it to the size asked for.
        Bytes bytes(std::max<std::size_t>(size, ExchangeImage::HeaderSize), 0);
        bytes[0] = first;
        bytes[1] = second;
        bytes[2] = third;
        putFloat(bytes.data() + 16, 1.0f);
        putFloat(bytes.data() + 20, 1.0f);
        bytes.resize(size);
        // The readings take the last 32 bytes whatever the size: in a file of 100 bytes they start
        // at 68. With both ratios at 1 they are shown as stored.
        if (size >= 32)
            for (int i = 0; i < 4; ++i) putDouble(bytes.data() + size - 32 + 8 * i, 1.0 + i);
        std::string path = pathOf(name);
        writeBytes(path, bytes);
        return path;
    }

    // Earlier messages are dropped first, so a test sees those of this view alone. The answer has
    // to be set before the click, because the click is what opens the dialog.
    void view(const std::string& path) {
        controls.forgetMessages();
        controls.setFileAnswer(path);
        controls.click(ViewButton);
    }

    // Filled before a view, so that any byte the view writes with another value shows up in
    // bufferHolds.
    void fillBuffer(uint8_t value) { std::memset(ws.profile.bytes, value, ExchangeImage::Size); }

    bool bufferHolds(uint8_t value) const {
        for (uint8_t byte : ws.profile.bytes)
            if (byte != value) return false;
        return true;
    }
};

TEST_F(ExchangeViewer, ShowsAFileStoredByAPollWithItsValues) {
    std::string path = storeSample();
    SettingsRecord& settings = ws.settings;
    // Eleven characters and the terminating zero.
    std::memcpy(settings.workFolder, "/srv/meters", 12);
    // Differs from the file's 555, to tell the meter's own number from the one the view shows.
    ws.meter.serialNumber = 999;
    view(path);

    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(controls.fileDialogStartFolders(), Lines{"/srv/meters"});
    EXPECT_EQ(controls.lineCount(ProtocolList), 0);
    EXPECT_EQ(controls.lines(ExchangeFileList), Lines{"N555031012.3AC"});
    EXPECT_STREQ(ws.profile.exchangeFileName, path.c_str());
    EXPECT_EQ(controls.text(ViewKtiEdit), "2.000");
    EXPECT_EQ(controls.text(ViewKtuEdit), "3.000");
    EXPECT_EQ(controls.text(ViewMkEdit), "4");
    EXPECT_EQ(controls.lines(MeterNumberList), Lines{"555"});
    EXPECT_EQ(controls.lines(MeterClockList), Lines{"2003.10.12 10:20:30"});
    // Box 1045 is checked: × KTI × KTU = 6.
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{"600.00000"});
    // 2.5 × 6; the two below are 0.125 × 6 and 7 × 6. MK, 4 in this file, has no part in the
    // product.
    EXPECT_EQ(controls.lines(ActiveExportedList), Lines{"15.00000"});
    EXPECT_EQ(controls.lines(ReactiveImportedList), Lines{"0.75000"});
    EXPECT_EQ(controls.lines(ReactiveExportedList), Lines{"42.00000"});
    EXPECT_EQ(ws.meter.kti, 2.0f);
    EXPECT_EQ(ws.meter.ktu, 3.0f);
    EXPECT_EQ(ws.meter.mk, 4);
    EXPECT_EQ(ws.meter.readings[0], 100.0);
    EXPECT_EQ(ws.meter.readings[3], 7.0);
    EXPECT_EQ(ws.meter.serialNumber, 999);  // the view leaves the meter's number alone

    controls.click(RatiosCheck);  // unchecked: the readings as stored
    view(path);
    // One line after two views: the second replaces the values of the first.
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{"100.00000"});
}

TEST_F(ExchangeViewer, CancellingTheDialogEmptiesTheProtocolListAndSaysSo) {
    controls.addLine(ExchangeFileList, "N1.431");
    // No answer stands for a dialog closed without a choice.
    controls.setFileAnswer(std::nullopt);
    controls.click(ViewButton);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не выбран файл"_cp)});
    EXPECT_EQ(controls.lineCount(ProtocolList), 0);
    EXPECT_EQ(controls.lines(ExchangeFileList), Lines{"N1.431"});
}

// Files too large for the buffer, or too short for a header and the readings, are refused
// before anything is read into the buffer.
TEST_F(ExchangeViewer, SizesFrom59To60000BytesAreRead) {
    const std::string tooLarge(std::string("Размер файла превышает 2х месячный профиль."_cp));
    struct Case {
        std::size_t size;
        Lines messages;
    };
    // The edges on both sides: 60000 passes and 60001 does not; 59 bytes leave 27 ahead of the 32
    // bytes of readings, and 58 are one too few. A file that is too short gets the same message as
    // an unknown format.
    const Case cases[] = {
        {60000, {}}, {59, {}}, {60001, {tooLarge}}, {58, {NotRecognised}}, {1, {NotRecognised}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = storeSized("N1.431", c.size);
        fillBuffer(0xEE);
        view(path);
        EXPECT_EQ(controls.messages(), c.messages);
        bool accepted = c.messages.empty();
        EXPECT_EQ(controls.lineCount(ExchangeFileList), accepted ? 1 : 0);
        // Works both ways: a refused file leaves the whole buffer as it was filled, an accepted
        // one has to change it.
        EXPECT_EQ(bufferHolds(0xEE), !accepted);
        if (accepted) {
            // The last reading, 4.0, is found at the end of the file at 59 bytes as well as at
            // 60000.
            EXPECT_EQ(controls.lines(ReactiveExportedList), Lines{"4.00000"});
        }
        EXPECT_EQ(readBytes(path).size(), c.size);
    }
}

// The four paths are a missing file, a FIFO, a folder and a character device. They share one
// message, and the buffer keeps its fill.
TEST_F(ExchangeViewer, OnlyARegularFileIsOpenedAndNothingIsMadeOrRemoved) {
    std::string fifo = pathOf("N555031012.3AC");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string dayFolder = pathOf("P20031012");
    std::filesystem::create_directory(dayFolder);
    // Nobody writes to the FIFO: a view that waited for a writer would never end.
    for (const std::string& path : {pathOf("N404.431"), fifo, dayFolder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        fillBuffer(0x5A);
        view(path);
        EXPECT_EQ(controls.messages(), Lines{std::string("Не открыт файл "_cp) + path});
        EXPECT_EQ(controls.lineCount(ExchangeFileList), 0);
        EXPECT_TRUE(bufferHolds(0x5A));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // The missing N404.431 is not in the list, so the attempt to view it did not create it.
    EXPECT_EQ(namesIn(folder.path()), (Lines{"N555031012.3AC", "P20031012"}));
}

// The path is still remembered from the view, so the rewrite has to open an existing file and must
// not create one; otherwise a deleted file would come back.
TEST_F(ExchangeViewer, AFileRemovedAfterTheViewIsNotMadeAgainByTheRewrite) {
    std::string path = storeSample();
    view(path);
    ASSERT_EQ(controls.lineCount(ExchangeFileList), 1);
    std::filesystem::remove(path);
    controls.setText(ViewKtiEdit, "5");
    controls.click(RewriteButton);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не открыт файл "_cp) + path});
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST_F(ExchangeViewer, ChecksTheFirstThreeBytesAsSignedBcd) {
    struct Case {
        uint8_t first, second, third;
        bool passes;
    };
    // The limits lie at 0x20, 0x30 and 0x12: a row with all three passes, and one more in any of
    // them fails. A low digit above 9 fails even under the limit, as 0x0A does. Bytes from 0x80 on
    // are negative when signed and so fall below the limits, which is why 0x99 and the last row
    // pass.
    const Case cases[] = {
        {0x20, 0x03, 0x10, true},  {0x21, 0x03, 0x10, false}, {0x20, 0x03, 0x13, false},
        {0x99, 0x03, 0x10, true},  {0x9A, 0x03, 0x10, false}, {0x20, 0x30, 0x12, true},
        {0x20, 0x31, 0x10, false}, {0x20, 0x0A, 0x10, false}, {0xF9, 0x89, 0x99, true},
    };
    for (const Case& c : cases) {
        // The casts make the bytes print as numbers; a uint8_t would go to the stream as a
        // character.
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.first) << " " << int(c.second)
                                        << " " << int(c.third));
        // Emptied for each case, so that a line left by the case before is not counted for a
        // refused file.
        controls.clearList(MeterNumberList);
        view(storeSized("N1.431", 100, c.first, c.second, c.third));
        EXPECT_EQ(controls.messages(), c.passes ? Lines{} : Lines{NotRecognised});
        EXPECT_EQ(controls.lineCount(ExchangeFileList), c.passes ? 1 : 0);
        EXPECT_EQ(controls.lineCount(MeterNumberList), c.passes ? 1 : 0);
    }
}

TEST(HeaderTime, EachHalfIsShownFromTheDigitZeroOn) {
    const uint8_t october[7] = {0x20, 0x03, 0x10, 0x12, 0x10, 0x20, 0x30};
    EXPECT_EQ(formatHeaderTime(october).view(), "2003.10.12 10:20:30");
    // A half byte n becomes the character n places after '0': 0xA gives ':', 0xB ';', 0xF '?'. So
    // 0x9A reads "9:" and 0xB1 reads ";1"; nothing is rejected or cut off here.
    const uint8_t overNine[7] = {0x9A, 0xFF, 0x00, 0xB1, 0x0C, 0xD0, 0xE9};
    EXPECT_EQ(formatHeaderTime(overNine).view(), "9:??.00.;1 0<:=0:>9");
}

// The ratios lie side by side in the header: MK as an integer at bytes 12 to 15, KTI at 16 to 19
// and KTU at 20 to 23, both floats. The bytes outside 12 to 23 must come back unchanged.
TEST_F(ExchangeViewer, RewriteChangesOnlyTheRatiosAndOnlyOnce) {
    std::string path = storeSample();
    Bytes before = readBytes(path);
    view(path);
    enter(ViewKtiEdit, "1.5");
    enter(ViewKtuEdit, "100");
    enter(ViewMkEdit, "2");
    controls.click(RewriteButton);

    Bytes after = readBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(getFloat(after.data() + 16), 1.5f);
    EXPECT_EQ(getFloat(after.data() + 20), 100.0f);
    EXPECT_EQ(getInt32(after.data() + 12), 2);
    for (std::size_t i = 0; i < after.size(); ++i)
        if (i < 12 || i > 23) {
            EXPECT_EQ(after[i], before[i]) << "byte " << i;
        }
    EXPECT_TRUE(controls.messages().empty());
    // The rewrite empties the file list, the visible sign that the view is used up; the second
    // click below is not even attempted.
    EXPECT_EQ(controls.lineCount(ExchangeFileList), 0);
    // The shown readings and the current meter stay as the view left them.
    EXPECT_EQ(controls.lines(ActiveImportedList), Lines{"600.00000"});
    // The outcome tells what was written: the new ratios and the readings they give.
    const RewriteOutcome& rewritten = window.lastRewrite();
    EXPECT_TRUE(rewritten.exchangeFile.written());
    EXPECT_EQ(rewritten.exchangeFile.path, path);
    EXPECT_EQ(rewritten.written.kti, 1.5f);
    EXPECT_EQ(rewritten.written.mk, 2);
    // The first reading, 32 bytes before the end. With ratios applied the outcome holds 1.5 × 100
    // = 150 times it, so 15000 for the sample's 100.0.
    double stored = getDouble(after.data() + after.size() - 32);
    EXPECT_EQ(rewritten.written.readings[0], rewritten.written.withRatios ? 150.0 * stored : stored);

    controls.setText(ViewKtiEdit, "9");
    controls.click(RewriteButton);
    EXPECT_FALSE(window.lastRewrite().attempted);
    EXPECT_EQ(readBytes(path), after);
    // No temporary or backup file is left beside the rewritten one.
    EXPECT_EQ(namesIn(folder.path()), (Lines{"N555031012.3AC"}));
}

// Text that is no number is not refused: an empty field and "x" are written as 0, and "2,5" as 2,
// because the comma ends the number.
TEST_F(ExchangeViewer, RewriteReadsTheFieldsAsNumbersUpToTheFirstOtherCharacter) {
    std::string path = storeSample();
    view(path);
    controls.setText(ViewKtiEdit, "");
    controls.setText(ViewKtuEdit, "2,5");
    controls.setText(ViewMkEdit, "x");
    controls.click(RewriteButton);
    Bytes after = readBytes(path);
    EXPECT_EQ(getFloat(after.data() + 16), 0.0f);
    EXPECT_EQ(getFloat(after.data() + 20), 2.0f);
    EXPECT_EQ(getInt32(after.data() + 12), 0);
}

// The good file is viewed first, so the failed view has something to forget. Neither file may
// change: not the foreign one, which was refused, nor the good one, whose view the later one
// replaced.
TEST_F(ExchangeViewer, AViewThatStoppedEarlyLeavesNothingToRewrite) {
    std::string good = storeSample();
    view(good);
    Bytes goodBefore = readBytes(good);
    // 'T' is 0x54, above the limit of 0x20 for the first byte, so the check fails there.
    std::string foreign = storeSized("notes.txt", 100, 'T', 'e', 'x');
    Bytes foreignBefore = readBytes(foreign);
    view(foreign);
    ASSERT_EQ(controls.messages(), Lines{NotRecognised});
    EXPECT_EQ(window.lastView().stop, ViewStop::UnknownFormat);

    controls.setText(ViewKtiEdit, "5");
    controls.click(RewriteButton);
    EXPECT_EQ(readBytes(foreign), foreignBefore);
    EXPECT_EQ(readBytes(good), goodBefore);
}

TEST_F(ExchangeViewer, RewriteNeverWritesMoreThanTheViewRead) {
    std::string path = storeSized("N1.431", 100);
    view(path);
    // Grown since the view: the viewed image is written back whole and nothing beyond it.
    Bytes grown = readBytes(path);
    grown.resize(300, 0x55);
    writeBytes(path, grown);
    // Marks the buffer past the 100 bytes read. A rewrite that went by the file's present 300
    // bytes would carry this fill into the file.
    std::memset(ws.profile.bytes + 100, 0xEE, ExchangeImage::Size - 100);
    controls.setText(ViewKtiEdit, "3");
    controls.click(RewriteButton);
    Bytes after = readBytes(path);
    // The file is back at the size it had when viewed; the 200 bytes added since are gone.
    ASSERT_EQ(after.size(), 100u);
    EXPECT_EQ(getFloat(after.data() + 16), 3.0f);
    EXPECT_TRUE(std::equal(after.begin() + 24, after.end(), grown.begin() + 24));

    // Shrunk since the view: only as many bytes as the file has.
    view(path);
    // A new view is needed first, as the rewrite above used up the last one. It reads 100 bytes,
    // the file is then cut to 40, and the smaller count is written. KTI at bytes 16 to 19 still
    // fits.
    Bytes shrunk = readBytes(path);
    shrunk.resize(40);
    writeBytes(path, shrunk);
    controls.setText(ViewKtiEdit, "4");
    controls.click(RewriteButton);
    after = readBytes(path);
    ASSERT_EQ(after.size(), 40u);
    EXPECT_EQ(getFloat(after.data() + 16), 4.0f);
}

// A read command takes away what the view left to rewrite, even when it stops at its first check
// and no meter is asked.
TEST_F(ExchangeViewer, AReadCommandBetweenViewAndRewriteBlocksTheRewrite) {
    std::string path = storeSample();
    view(path);
    Bytes before = readBytes(path);
    // The read stops at the missing modem number, after emptying the results.
    controls.click(ReadButton);
    ASSERT_EQ(controls.messages(), Lines{std::string("Укажите модемный номер"_cp)});
    controls.setText(ViewKtiEdit, "5");
    controls.click(RewriteButton);
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(ExchangeViewer, AFailedRewriteLeavesTheOldFileIntact) {
    std::string path = storeSample();
    Bytes before = readBytes(path);
    view(path);
    controls.setText(ViewKtiEdit, "5");
    // Fewer bytes than the image needs, so the store fails for lack of space after the file has
    // been found.
    files.setFreeBytes(10);
    controls.click(RewriteButton);
    EXPECT_EQ(window.lastRewrite().exchangeFile.result->status, FileResult::NotWritten);
    EXPECT_EQ(controls.messages(),
              Lines{std::string("Не записан файл "_cp) + path +
                    std::string("\n\r  Проверьте наличие свободного места на диске.\n\r"_cp)});
    // The old contents survive whole, and the listing below shows that no partly written file
    // stays behind.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(namesIn(folder.path()), (Lines{"N555031012.3AC"}));
}

TEST_F(ExchangeViewer, ARewriteOfAFileHeldByAnotherOpenerSaysItWasNotOpened) {
    std::string path = storeSample();
    Bytes before = readBytes(path);
    view(path);
    // A second handle on the same file keeps the rewrite from opening it. This is told apart from
    // a full disk: NotOpened here, NotWritten there, each with its own message.
    FileOps::Handle held = disk.openOrCreateFile(path.c_str());
    ASSERT_NE(held, FileOps::NoFile);
    controls.click(RewriteButton);
    disk.closeFile(held);
    EXPECT_EQ(window.lastRewrite().exchangeFile.result->status, FileResult::NotOpened);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не открыт файл "_cp) + path});
    EXPECT_EQ(readBytes(path), before);
    // The list is emptied after a failed rewrite too, as after one that succeeded.
    EXPECT_EQ(controls.lineCount(ExchangeFileList), 0);
}

}  // namespace
}  // namespace kvelt::test
