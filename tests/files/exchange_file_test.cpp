/*
 * Checks the exchange file from its name and byte layout to its storing on disk. The record
 * writers are compared with literal bytes, and a whole profile built with them is read back. The
 * fixture tests follow the order a store needs: a filled image marked ready goes through
 * prepareExchangeFile, which sets the name and header and clears the poll's marks, and then
 * through storeExchangeFile, which writes the image under that name. Failed stores must report a
 * message and leave an earlier file as it was.
 */
#include "files/exchange_file.h"
#include "files/exchange_profile.h"
#include "files/exchange_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/cp1251.h"
#include "support/disk_full_file_ops.h"
#include "file_test_support.h"
#include "support/test_times.h"

namespace kvelt {
namespace {

using test::RecordingMessages;
using test::TempFolder;
using test::readBytes;

using test::timeOf;

TEST(ExchangeFileName, SerialDateOfLastRecordAndPollDateCodes) {
    struct Case {
        int32_t serial;
        BrokenTime lastRecord, pollClock;
        std::string_view name;
    };
    // The name is N, the serial number and the last record's date; the extension has one character
    // each for the poll's year, month and day, with letters from 10 on. So 2011-12-25 gives B, C,
    // P, and years from 35 on stay at Z. The two last-record dates before 2000 give a single year
    // digit: 1999-12-31 becomes 91231 and 1970-01-01 becomes 00101.
    const Case cases[] = {
        {555, timeOf(2004, 3, 1), timeOf(2004, 3, 1), "N555040301.431"},
        {555, timeOf(2004, 3, 1), timeOf(2011, 12, 25), "N555040301.BCP"},
        {7, timeOf(2035, 12, 31), timeOf(2036, 1, 5), "N7351231.Z15"},
        {7, timeOf(1999, 12, 31), timeOf(1999, 12, 31), "N791231.ZCV"},
        {-42, timeOf(1970, 1, 1), timeOf(2035, 10, 31), "N-4200101.ZAV"},
        {2147483647, timeOf(2099, 1, 9), timeOf(2000, 1, 1), "N2147483647990109.011"},
    };
    for (const Case& c : cases) {
        ExchangeFileName name = exchangeFileNameFor(c.serial, c.lastRecord, c.pollClock);
        EXPECT_EQ(std::string_view(name.text, name.length), c.name);
    }
}

TEST(ExchangeHeader, TimeSerialFlagsAndRatiosAtTheirOffsets) {
    uint8_t bytes[27];
    // With 0xAA everywhere first, a header byte that the writer skips fails the comparison,
    // including the closing zero.
    std::memset(bytes, 0xAA, sizeof bytes);
    CurrentMeter meter;
    meter.serialNumber = 0x01020304;
    meter.mk = -2;
    meter.kti = 1.5f;
    meter.ktu = -1.0f;
    writeExchangeHeader(bytes, timeOf(2003, 10, 12, 10, 20, 30), meter, 7, 30, 1);
    const uint8_t expected[27] = {0x20, 0x03, 0x10, 0x12, 0x10, 0x20, 0x30,  // time
                                  0x04, 0x03, 0x02, 0x01,                    // serial
                                  0x07,                                      // flags
                                  0xFE, 0xFF, 0xFF, 0xFF,                    // MK
                                  0x00, 0x00, 0xC0, 0x3F,                    // KTI
                                  0x00, 0x00, 0x80, 0xBF,                    // KTU
                                  30, 1, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
}

TEST(ExchangeRecords, EachWritesExactlyItsBytesWithBlanksAsMinusOne) {
    uint8_t bytes[DayHeaderSize + SlotRecordSize + TotalsRecordSize + 1];
    std::memset(bytes, 0xAA, sizeof bytes);
    uint8_t* at = bytes;
    writeDayHeader(at, timeOf(2026, 3, 29));
    at += DayHeaderSize;
    writeSlotRecord(at, {0.5f, std::nullopt, -2.0f, 0.0f});
    at += SlotRecordSize;
    writeTotalsRecord(at, timeOf(2026, 3, 29, 23, 59, 58), {1.0, 2.5, std::nullopt, -3.0});
    const uint8_t expected[] = {
        0x20, 0x26, 0x03, 0x29, 0x00, 0x00, 0x00,                  // the day's midnight
        0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBF,            // 0.5, blank
        0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,            // -2, 0
        0x20, 0x26, 0x03, 0x29, 0x23, 0x59, 0x58,                  // the totals' time
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0x04, 0x40,  // 1, 2.5
        0, 0, 0, 0, 0, 0, 0xF0, 0xBF, 0, 0, 0, 0, 0, 0, 0x08, 0xC0,  // blank, -3
        0xAA};                                                     // nothing beyond
    // Both sides are 7 + 16 + 39 + 1 = 63 bytes; the sizes must agree before memcmp, which would
    // otherwise read past the shorter array.
    ASSERT_EQ(sizeof expected, sizeof bytes);
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
}

TEST(ExchangeRecords, TheProfileReadBackGivesWhatWasWritten) {
    test::ScopedTimeZone utc{"UTC0"};
    auto profile = std::make_unique<ExchangeImage>();
    CurrentMeter meter;
    meter.kti = 1.0f;
    meter.ktu = 1.0f;
    writeExchangeHeader(profile->bytes, timeOf(2026, 3, 30, 0, 10), meter,
                        ExchangeImage::HasProfile | ExchangeImage::HasDayEnergy | ExchangeImage::HasReadings,
                        30, 1);
    uint8_t* at = profile->bytes + ExchangeImage::HeaderSize;
    writeDayHeader(at, timeOf(2026, 3, 29));
    at += DayHeaderSize;
    // A day of 30-minute intervals has 48 slots. The first value grows by 0.25 per slot, so a
    // record read from the wrong place shows up.
    for (int slot = 0; slot < 48; ++slot, at += SlotRecordSize) {
        SlotValues values{slot * 0.25f, 1.0f, 2.0f, 3.0f};
        if (slot == 7) values[1].reset();
        writeSlotRecord(at, values);
    }
    EXPECT_EQ(at - profile->bytes, profileRecordOffset(1, 48));  // the closing records follow
    writeTotalsRecord(at, timeOf(2026, 3, 29), {10.0, std::nullopt, 30.0, 40.0});
    at += TotalsRecordSize;
    writeTotalsRecord(at, timeOf(2026, 3, 30, 0, 10), {11.0, 21.0, 31.0, 41.0});
    at += TotalsRecordSize;
    profile->exchangeLength = static_cast<int32_t>(at - profile->bytes);

    LoadProfile read;
    ASSERT_EQ(readLoadProfile(*profile, Clock(), false, read), ProfileReadStatus::Read);
    ASSERT_EQ(read.days.size(), 1u);
    ASSERT_EQ(read.days[0].intervals.size(), 48u);
    const ProfileInterval& eighth = read.days[0].intervals[7];
    // Slot 7 is the eighth half hour, so it ends at 04:00, and its first value is 7 * 0.25 = 1.75.
    EXPECT_EQ(eighth.endTime, test::utcSeconds(2026, 3, 29, 4, 0));
    EXPECT_EQ(eighth.values[0], 1.75);
    // The blank was stored as -1 and is read back as no value, unlike the -1 in the totals below.
    EXPECT_FALSE(eighth.values[1]);
    ASSERT_TRUE(read.file.dayTotals && read.file.readings);
    EXPECT_EQ(read.file.dayTotals->values[0], 10.0);
    EXPECT_EQ(read.file.dayTotals->values[1], -1.0);  // the totals are given as stored
    EXPECT_EQ(read.file.readings->values[3], 41.0);
}

// Gives each test a real day folder, a meter and poll values that together lead to the name
// N555040301.431. Tests may change these before preparing the image, since the name and header are
// formed at that point.
class ExchangeFileStore : public ::testing::Test {
protected:
    ExchangeFileStore() {
        folders.dayFolder = PathText(folder / "P20040301");
        std::filesystem::create_directory(folders.dayFolder.c_str());
        meter.serialNumber = 555;
        meter.mk = 2;
        meter.kti = 1.5f;
        meter.ktu = 100.0f;
        poll.lastRecordTime = 1078099200;  // 2004-03-01 00:00 UTC
        poll.pollClock = timeOf(2004, 3, 1, 0, 5, 0);
        // The meter's clock differs from pollClock, so a test can tell that the header carries the
        // meter's time while the file extension follows the poll's.
        poll.meterClock = timeOf(2003, 10, 12, 10, 20, 30);
        poll.profileIntervalMin = 30;
    }

    // One complete 30-minute day with both trailing records, as the poll leaves it.
    void fillOneDay() {
        // The first 27 bytes are left to the header that prepareExchangeFile writes. The length is
        // 27 + 7 for the day header + 48 * 16 for the slots + 2 * 39 for the trailing records =
        // 880.
        for (std::size_t i = 27; i < 880; ++i) profile->bytes[i] = static_cast<uint8_t>(i * 7);
        profile->exchangeLength = 880;
        profile->contentFlags = ExchangeImage::HasProfile | ExchangeImage::HasDayEnergy |
                                ExchangeImage::HasReadings;
        profile->dayCount = 1;
        // Without this mark prepareExchangeFile leaves the image alone.
        profile->exchangeReady = 1;
    }

    std::string expectedPath() const { return folder / "P20040301/N555040301.431"; }

    // Declared first, so the zone is set before the other members are made and restored after they
    // are gone. In UTC, lastRecordTime falls exactly on midnight of 2004-03-01.
    test::ScopedTimeZone utc{"UTC0"};
    TempFolder folder;
    Folders folders;
    CurrentMeter meter;
    ExchangePollValues poll;
    SettableClock clock{1078099500};
    PosixFileOps files;
    RecordingMessages messages;
    std::unique_ptr<ExchangeImage> profile = std::make_unique<ExchangeImage>();
};

TEST_F(ExchangeFileStore, OneCompleteDayIsStoredWhole) {
    fillOneDay();
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    EXPECT_EQ(std::string(profile->exchangeFileName), expectedPath());
    EXPECT_EQ(profile->contentFlags, 0);
    EXPECT_EQ(profile->dayCount, 0);
    EXPECT_EQ(profile->exchangeReady, 0);
    // The length outlasts the preparation because the store still needs it; the flags and day
    // count now live in the header.
    EXPECT_EQ(profile->exchangeLength, 880);

    ASSERT_TRUE(storeExchangeFile(*profile, files, messages));
    std::vector<uint8_t> stored = readBytes(expectedPath());
    ASSERT_EQ(stored.size(), 880u);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 7),
              (std::vector<uint8_t>{0x20, 0x03, 0x10, 0x12, 0x10, 0x20, 0x30}));
    // The three content flags together give 7.
    EXPECT_EQ(stored[11], 7);
    EXPECT_EQ(stored[24], 30);
    EXPECT_EQ(stored[25], 1);
    EXPECT_EQ(stored[26], 0);
    EXPECT_EQ(std::memcmp(stored.data(), profile->bytes, 880), 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(test::namesIn(folders.dayFolder.c_str()),
              std::vector<std::string>{"N555040301.431"});

    // A second call without a new poll changes nothing.
    profile->bytes[0] = 0;
    profile->exchangeFileName[0] = 'X';
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    EXPECT_EQ(profile->bytes[0], 0);
    EXPECT_EQ(profile->exchangeFileName[0], 'X');
}

TEST_F(ExchangeFileStore, NoProfileRecordEastOfGreenwichIsNamedWith00101) {
    // In a TZ string the offset counts westward, so MSK-3 is three hours ahead of UTC and time 0
    // is 03:00 on 1 January 1970. This object ends before the fixture's own zone, so the two are
    // restored in the right order.
    test::ScopedTimeZone east("MSK-3");
    // A header and one totals record: 27 + 39 = 66.
    profile->exchangeLength = 66;
    profile->contentFlags = ExchangeImage::HasReadings;
    profile->exchangeReady = 1;
    poll.lastRecordTime = 0;
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    EXPECT_EQ(std::string(profile->exchangeFileName), folder / "P20040301/N55500101.431");
    EXPECT_EQ(profile->bytes[11], 4);
    EXPECT_EQ(profile->bytes[25], 0);
}

TEST_F(ExchangeFileStore, ShortWriteLeavesNothingBehindAndKeepsAnEarlierFile) {
    fillOneDay();
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    // One byte less than the image needs.
    DiskFullFileOps fullDisk(files, 879);

    ASSERT_FALSE(storeExchangeFile(*profile, fullDisk, messages));
    EXPECT_TRUE(test::namesIn(folders.dayFolder.c_str()).empty());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0],
              std::string("Не записан файл "_cp) + expectedPath() +
                  std::string("\n\r  Проверьте наличие свободного места на диске.\n\r"_cp));

    // An earlier file of the same name is replaced only by a complete one.
    test::writeBytes(expectedPath(), {1, 2, 3});
    // The image is not prepared again: a failed store leaves its name, length and bytes usable for
    // another try.
    fullDisk.setFreeBytes(100);
    EXPECT_FALSE(storeExchangeFile(*profile, fullDisk, messages));
    EXPECT_EQ(readBytes(expectedPath()), (std::vector<uint8_t>{1, 2, 3}));
    // Exactly the image's length is enough.
    fullDisk.setFreeBytes(880);
    EXPECT_TRUE(storeExchangeFile(*profile, fullDisk, messages));
    EXPECT_EQ(readBytes(expectedPath()).size(), 880u);
    EXPECT_EQ(test::namesIn(folders.dayFolder.c_str()),
              std::vector<std::string>{"N555040301.431"});
}

TEST_F(ExchangeFileStore, MissingFolderOrHeldFileIsNotOpened) {
    fillOneDay();
    folders.dayFolder = PathText(folder / "P29990101");
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    EXPECT_FALSE(storeExchangeFile(*profile, files, messages));

    // The first preparation cleared the ready mark, so the image must be filled again; otherwise
    // the name would still point into the missing folder.
    fillOneDay();
    folders.dayFolder = PathText(folder / "P20040301");
    prepareExchangeFile(*profile, meter, folders, clock, poll);
    test::writeBytes(expectedPath(), {9});
    // While this handle is open the store is refused, and the single byte 9 must remain. It is
    // closed before the content is read.
    FileOps::Handle holder = files.openExistingFile(expectedPath().c_str());
    EXPECT_FALSE(storeExchangeFile(*profile, files, messages));
    files.closeFile(holder);
    EXPECT_EQ(readBytes(expectedPath()), std::vector<uint8_t>{9});

    const std::vector<std::string> expected = {
        std::string("Не открыт файл "_cp) + folder.path() + "/P29990101/N555040301.431",
        std::string("Не открыт файл "_cp) + expectedPath()};
    // One message per failed store, in order. A file that cannot be opened gets no hint about free
    // disk space, unlike a short write.
    EXPECT_EQ(messages.shown, expected);
}

}  // namespace
}  // namespace kvelt
