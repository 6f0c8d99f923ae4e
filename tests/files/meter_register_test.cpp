/*
 * Drives the meter register the way a run does: a table is loaded from the file, changed through
 * the entry calls and saved, and the bytes on disk are compared with bytes put together by hand.
 * The fixture gives each test a folder, a table and a message list of its own, so nothing carries
 * over. Where the disk has to fail, a wrapper around the real one is passed to the same load and
 * save calls. Folder contents and messages are checked too, because a failed save must keep the
 * old file, leave no temporary and report itself.
 */
#include "files/meter_register.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/cp1251.h"
#include "support/disk_full_file_ops.h"
#include "file_test_support.h"
#include "refusing_disk.h"

namespace kvelt {
namespace {

using test::RecordingMessages;
using test::TempFolder;
using test::readBytes;
using test::writeBytes;
using test::RefusingDisk;

// 28 bytes of one entry, as the file holds it.
std::vector<uint8_t> entryBytes(int32_t serial, std::string_view modem, uint32_t ktiBits,
                                uint32_t ktuBits, int32_t mk, int32_t lastRead, int32_t deviation) {
    // The bytes start at zero, so a modem number shorter than its slot at bytes 4 to 7 is padded
    // with zeros, and an empty one is four zeros.
    std::vector<uint8_t> bytes(28, 0);
    auto put = [&](std::size_t at, uint32_t value) {
        // Shifting puts the low byte first whatever the byte order of the machine: 303 is 0x12F
        // and becomes 2F 01 00 00.
        for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
    };
    put(0, static_cast<uint32_t>(serial));
    // The length is not checked here. The tests pass two characters at most, since the register
    // keeps no more: "345" is expected back as "34".
    for (std::size_t i = 0; i < modem.size(); ++i) bytes[4 + i] = static_cast<uint8_t>(modem[i]);
    put(8, ktiBits);
    put(12, ktuBits);
    put(16, static_cast<uint32_t>(mk));
    put(20, static_cast<uint32_t>(lastRead));
    // The cast keeps the two's complement bits, so -12 is stored as F4 FF FF FF.
    put(24, static_cast<uint32_t>(deviation));
    return bytes;
}

// Entries follow each other with no header, count or separator, so entry i starts at byte 28 * i.
std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

constexpr uint32_t OneBits = 0x3F800000;  // 1.0f
// 2.5f: an exponent field of 128 gives a factor of 2 and the fraction is 0.25, so 1.25 * 2.
constexpr uint32_t TwoAndHalfBits = 0x40200000;

class RegisterFile : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the table already exists when
    // its wait is shortened. 50 ms keeps the tests that hold the file quick.
    RegisterFile() {
        folders.startFolder = PathText(folder.path());
        folders.registerFile = pathInFolder(folders.startFolder, RegisterFileName);
        meters->heldFileWaitMs = 50;
    }
    // Spelled out instead of built from RegisterFileName, so a change of that constant fails the
    // tests rather than moving the file unnoticed.
    std::string filePath() const { return folder / "kvebaza.kvb"; }

    TempFolder folder;
    Folders folders;
    PosixFileOps files;
    RecordingMessages messages;
    std::unique_ptr<MeterRegister> meters = std::make_unique<MeterRegister>();
};

TEST_F(RegisterFile, RemovingTheSecondOfThreeKeepsOrderAndWritesTheExactBytes) {
    addEntry(*meters, 101, "1");
    addEntry(*meters, 202, "22");
    addEntry(*meters, 303, "345");  // a third character is not kept
    // Each update carries one group of fields. The rest keep the values of a new entry, ratios and
    // mk of 1 and a read time of 0, as the expected bytes below show.
    updateEntry(*meters, 303, EntryUpdate::ktu(2.5f));
    updateEntry(*meters, 303, EntryUpdate::lastRead(1078099200, -12));
    updateEntry(*meters, 101, EntryUpdate::mk(-4));
    updateEntry(*meters, 999, EntryUpdate::mk(9));  // unknown: nothing changes

    // Removal closes the gap, so 303 moves from index 2 to index 1. Serial 404 is not in the table
    // and its removal does nothing, which leaves 2 entries, not 1.
    removeEntry(*meters, 202);
    removeEntry(*meters, 404);
    ASSERT_EQ(meters->count, 2);

    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    EXPECT_EQ(readBytes(filePath()),
              joined({entryBytes(101, "1", OneBits, OneBits, -4, 0, 0),
                      entryBytes(303, "34", OneBits, TwoAndHalfBits, 1, 1078099200, -12)}));
    EXPECT_TRUE(messages.shown.empty());

    // A fresh table, so that the values checked below can come from nowhere but the file.
    auto loaded = std::make_unique<MeterRegister>();
    loadRegister(*loaded, folders, files, messages);
    ASSERT_EQ(loaded->count, 2);
    EXPECT_EQ(loaded->entries[1].serialNumber, 303);
    EXPECT_EQ(modemNumberText(loaded->entries[1]), "34");
    EXPECT_EQ(loaded->entries[1].ktu, 2.5f);
    EXPECT_EQ(loaded->entries[1].lastReadTime, 1078099200);
    EXPECT_EQ(loaded->entries[1].clockDeviationSec, -12);
}

TEST_F(RegisterFile, TrailingBytesAreDroppedAndAnEmptyRegisterLeavesNoFile) {
    // 28 + 28 + 4 = 60 bytes. Whole entries count, so 60 / 28 gives 2 and the last four bytes
    // belong to none.
    std::vector<uint8_t> bytes = joined({entryBytes(1, "01", OneBits, OneBits, 1, 0, 0),
                                         entryBytes(2, "02", OneBits, OneBits, 1, 0, 0),
                                         std::vector<uint8_t>(4, 0x55)});
    writeBytes(filePath(), bytes);
    loadRegister(*meters, folders, files, messages);
    EXPECT_EQ(meters->count, 2);
    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    // 2 * 28 bytes: the save drops the tail although no entry was changed after the load.
    EXPECT_EQ(readBytes(filePath()).size(), 56u);

    writeBytes(filePath(), {});
    // Loading replaces the two entries held so far. A file of zero bytes is a register without
    // entries, not an error, so no message is shown.
    loadRegister(*meters, folders, files, messages);
    EXPECT_EQ(meters->count, 0);
    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    EXPECT_FALSE(test::exists(filePath()));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RegisterFile, FindBySerialGivesTheFirstOfTwo) {
    writeBytes(filePath(), joined({entryBytes(7, "01", OneBits, OneBits, 1, 0, 0),
                                   entryBytes(8, "02", OneBits, OneBits, 1, 0, 0),
                                   entryBytes(7, "03", OneBits, OneBits, 1, 0, 0)}));
    loadRegister(*meters, folders, files, messages);
    const MeterDescription* found = findBySerial(*meters, 7);
    ASSERT_NE(found, nullptr);
    // The addresses are compared: the result points into the table itself, and of two equal
    // serials the one with the lower index is found.
    EXPECT_EQ(found, &meters->entries[0]);
    EXPECT_EQ(findBySerial(*meters, 9), nullptr);

    // Updating follows the same first-match rule, so index 0 changes and index 2 keeps "03".
    updateEntry(*meters, 7, EntryUpdate::modem("5"));
    EXPECT_EQ(modemNumberText(meters->entries[0]), "5");
    EXPECT_EQ(modemNumberText(meters->entries[2]), "03");
}

TEST(MeterRegisterTable, NewEntryAfterRemovalHasFreshValuesAndFullChangesNothing) {
    auto meters = std::make_unique<MeterRegister>();
    addEntry(*meters, 1, "01");
    addEntry(*meters, 2, "02");
    // Values unlike those of a new entry, so that anything left over from serial 2 would show in
    // the next entry added.
    updateEntry(*meters, 2, EntryUpdate::kti(40.0f));
    updateEntry(*meters, 2, EntryUpdate::lastRead(5000, 7));
    removeEntry(*meters, 1);  // entry 1 keeps the old bytes of serial 2 beyond count

    AddedEntry added = addEntry(*meters, 3, "");
    ASSERT_EQ(added.result, AddResult::Added);
    // One entry is left after the removal, so the new one takes index 1, where the old values
    // still lie. Adding must therefore set every field again.
    EXPECT_EQ(added.entry, &meters->entries[1]);
    EXPECT_EQ(added.entry->kti, 1.0f);
    EXPECT_EQ(added.entry->ktu, 1.0f);
    EXPECT_EQ(added.entry->mk, 1);
    EXPECT_EQ(added.entry->lastReadTime, 0);
    EXPECT_EQ(added.entry->clockDeviationSec, 0);
    EXPECT_EQ(modemNumberText(*added.entry), "");

    while (meters->count < MeterRegister::Capacity) addEntry(*meters, meters->count + 10, "");
    // The loop above hands out serials from 12 upwards, so -1 is not in the table yet. A refused
    // add returns a null entry, so a caller must look at the result before using the pointer.
    AddedEntry refused = addEntry(*meters, -1, "01");
    EXPECT_EQ(refused.result, AddResult::Full);
    EXPECT_EQ(refused.entry, nullptr);
    EXPECT_EQ(meters->count, MeterRegister::Capacity);
    EXPECT_EQ(findBySerial(*meters, -1), nullptr);
}

TEST(MeterRegisterTable, FillZeroRatiosReplacesOnlyZeros) {
    MeterDescription entry;
    entry.kti = 0.0f;
    entry.ktu = 2.5f;
    entry.mk = 0;
    // Each field is judged on its own: the 2.5 between two zeros stays.
    fillZeroRatios(entry);
    EXPECT_EQ(entry.kti, 1.0f);
    EXPECT_EQ(entry.ktu, 2.5f);
    EXPECT_EQ(entry.mk, 1);
}

TEST_F(RegisterFile, FailedSaveLeavesTheFileIntactAndNoTemporary) {
    std::vector<uint8_t> previous = joined({entryBytes(1, "01", OneBits, OneBits, 1, 0, 0)});
    writeBytes(filePath(), previous);
    loadRegister(*meters, folders, files, messages);
    addEntry(*meters, 2, "02");
    addEntry(*meters, 3, "03");

    // Three entries need 3 * 28 = 84 bytes and this disk takes 83, so the save fails on the very
    // last byte.
    DiskFullFileOps fullDisk(files, 83);
    EXPECT_FALSE(saveRegister(*meters, folders, fullDisk, messages));
    EXPECT_EQ(readBytes(filePath()), previous);
    // The lock file remains after a save and is expected here; what must be gone is the
    // half-written new content.
    EXPECT_EQ(test::namesIn(folder.path()), (std::vector<std::string>{".kvebaza.kvb.lock", "kvebaza.kvb"}));

    // While this handle is open the save cannot get at the file, and it gives up after the
    // fixture's 50 ms.
    FileOps::Handle holder = files.openExistingFile(filePath().c_str());
    EXPECT_FALSE(saveRegister(*meters, folders, files, messages));
    // Emptying the table by hand turns the next save into a removal of the file, which the open
    // handle must stop as well.
    meters->count = 0;
    EXPECT_FALSE(saveRegister(*meters, folders, files, messages));  // nor removed while held
    files.closeFile(holder);
    EXPECT_EQ(readBytes(filePath()), previous);

    // One message for each failed save: the full disk, the held file, and the held file with an
    // empty table.
    const std::vector<std::string> expected(3,
                                            std::string("Не удалось записать описания счетчиков"_cp));
    EXPECT_EQ(messages.shown, expected);
}

TEST_F(RegisterFile, TwoRunsInOneFolderKeepEachOthersChanges) {
    writeBytes(filePath(), joined({entryBytes(1234, "03", 0x42200000 /* 40 */, 0x42C80000 /* 100 */,
                                              1, 0, 0),
                                   entryBytes(777, "04", OneBits, OneBits, 1, 0, 0),
                                   entryBytes(888, "05", OneBits, OneBits, 1, 0, 0)}));
    // Both tables start from the same three entries, so each is out of date as soon as the other
    // one is saved.
    auto first = std::make_unique<MeterRegister>();
    auto second = std::make_unique<MeterRegister>();
    loadRegister(*first, folders, files, messages);
    loadRegister(*second, folders, files, messages);

    updateEntry(*first, 1234, EntryUpdate::lastRead(1700000000, -3));  // a read recorded
    removeEntry(*first, 777);
    addEntry(*first, 1111, "06");
    updateEntry(*second, 1234, EntryUpdate::mk(5));  // another field of the same meter
    updateEntry(*second, 888, EntryUpdate::kti(2.5f));
    updateEntry(*second, 777, EntryUpdate::modem("9"));  // removed by the first run meanwhile
    addEntry(*second, 2222, "");

    EXPECT_TRUE(saveRegister(*first, folders, files, messages));
    // The second save starts from what the first left in the file and applies its own changes to
    // that. 1234 keeps the new read time and gets mk 5, 777 stays removed in spite of the modem
    // update, and 1111 comes before 2222.
    EXPECT_TRUE(saveRegister(*second, folders, files, messages));
    std::vector<uint8_t> expected =
        joined({entryBytes(1234, "03", 0x42200000, 0x42C80000, 5, 1700000000, -3),
                entryBytes(888, "05", TwoAndHalfBits, OneBits, 1, 0, 0),
                entryBytes(1111, "06", OneBits, OneBits, 1, 0, 0),
                entryBytes(2222, "", OneBits, OneBits, 1, 0, 0)});
    EXPECT_EQ(readBytes(filePath()), expected);
    EXPECT_TRUE(messages.shown.empty());

    // The second run's table is the merged register now, and a save without changes keeps it.
    ASSERT_EQ(second->count, 4);
    EXPECT_EQ(second->entries[2].serialNumber, 1111);
    EXPECT_EQ(second->entries[0].lastReadTime, 1700000000);
    EXPECT_FALSE(hasUnsavedChanges(*second));
    // The first table knows nothing of 2222 and still has a kti of 1 for 888. Having no changes of
    // its own to store, it must not put that older state back.
    EXPECT_TRUE(saveRegister(*first, folders, files, messages));
    EXPECT_EQ(readBytes(filePath()), expected);
}

TEST_F(RegisterFile, AFileHeldForAMomentAtStartupIsWaitedFor) {
    std::vector<uint8_t> previous = entryBytes(1234, "03", 0x42200000, 0x42C80000, 1, 0, 0);
    writeBytes(filePath(), previous);
    // The wait has to outlast the one-second hold below with room to spare, or the load would give
    // up first.
    meters->heldFileWaitMs = 2000;
    FileOps::Handle holder = files.openExistingFile(filePath().c_str());  // another program saving
    ASSERT_NE(holder, FileOps::NoFile);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        files.closeFile(holder);
    });
    loadRegister(*meters, folders, files, messages);
    // Joined before the first ASSERT, because a failing ASSERT returns from the test, and
    // destroying a std::thread that is still joinable ends the whole program.
    release.join();

    ASSERT_EQ(meters->count, 1);
    EXPECT_EQ(meters->entries[0].kti, 40.0f);
    EXPECT_EQ(meters->entries[0].ktu, 100.0f);
    addEntry(*meters, 555, "07");
    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    EXPECT_EQ(readBytes(filePath()),
              joined({previous, entryBytes(555, "07", OneBits, OneBits, 1, 0, 0)}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RegisterFile, AFileThatCannotBeReadIsLeftAloneForTheWholeRun) {
    std::vector<uint8_t> previous = entryBytes(1, "01", OneBits, OneBits, 1, 0, 0);
    writeBytes(filePath(), previous);
    FileOps::Handle holder = files.openExistingFile(filePath().c_str());  // held past the wait
    loadRegister(*meters, folders, files, messages);
    // Released straight after the load, so the refusals below come from the table remembering the
    // failed read and not from the file being held.
    files.closeFile(holder);
    EXPECT_EQ(meters->count, 0);
    EXPECT_TRUE(meters->fileUnreadable);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].starts_with(std::string("Не прочитан файл "_cp) + filePath())) << messages.shown[0];

    // An empty register that was not read removes nothing; changes are not saved over it.
    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    addEntry(*meters, 555, "07");
    EXPECT_FALSE(saveRegister(*meters, folders, files, messages));
    EXPECT_EQ(readBytes(filePath()), previous);
    EXPECT_EQ(messages.shown.size(), 1u) << "told once";
}

TEST_F(RegisterFile, AReadOnlyFileIsLoadedAndNeverReplaced) {
    std::vector<uint8_t> previous = entryBytes(1234, "03", 0x42200000, 0x42C80000, 1, 0, 0);
    writeBytes(filePath(), previous);
    RefusingDisk readOnly;
    // The disk now refuses this file to every open it overrides, so the load has to fall back on
    // an open that asks for reading alone.
    readOnly.readOnlyFile = filePath();
    loadRegister(*meters, folders, readOnly, messages);
    ASSERT_EQ(meters->count, 1);
    EXPECT_EQ(meters->entries[0].kti, 40.0f);
    EXPECT_TRUE(messages.shown.empty());

    updateEntry(*meters, 1234, EntryUpdate::lastRead(1700000000, 0));
    // The change stays unsaved: the old bytes remain, no temporary is left beside them, and the
    // failure is reported once.
    EXPECT_FALSE(saveRegister(*meters, folders, readOnly, messages));
    EXPECT_EQ(readBytes(filePath()), previous);
    EXPECT_EQ(test::namesIn(folder.path()), (std::vector<std::string>{".kvebaza.kvb.lock", "kvebaza.kvb"}));
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{std::string("Не удалось записать описания счетчиков"_cp)});
}

TEST_F(RegisterFile, EntriesBeyond3000ThatCannotBeReadBackKeepTheFile) {
    std::vector<uint8_t> bytes;
    // Two entries more than the table takes. Serials run with the position, index 0 holding serial
    // 1, so a shifted or lost entry shows at once.
    for (int32_t serial = 1; serial <= 3002; ++serial) {
        auto entry = entryBytes(serial, "01", OneBits, OneBits, 1, 0, 0);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    writeBytes(filePath(), bytes);
    RefusingDisk disk;
    loadRegister(*meters, folders, disk, messages);
    ASSERT_EQ(meters->entriesLeftInFile, 2);
    messages.shown.clear();

    removeEntry(*meters, 1);
    // Switched on after the load, which needs whole reads. The save must fetch the two entries
    // beyond the table from the file again; with halved reads it cannot, and writing without them
    // would lose them.
    disk.shortReads = true;
    EXPECT_FALSE(saveRegister(*meters, folders, disk, messages));
    EXPECT_EQ(readBytes(filePath()), bytes);
    EXPECT_EQ(test::namesIn(folder.path()), (std::vector<std::string>{".kvebaza.kvb.lock", "kvebaza.kvb"}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find(filePath()), std::string::npos) << messages.shown[0];
}

TEST_F(RegisterFile, AFailedRemovalIsReported) {
    writeBytes(filePath(), entryBytes(1, "01", OneBits, OneBits, 1, 0, 0));
    RefusingDisk disk;
    loadRegister(*meters, folders, disk, messages);
    // The table is now empty, so the save has to delete the file instead of writing it. A refused
    // deletion makes the save fail, with a message that names the file.
    removeEntry(*meters, 1);
    disk.removalRefused = true;
    EXPECT_FALSE(saveRegister(*meters, folders, disk, messages));
    EXPECT_TRUE(test::exists(filePath()));
    EXPECT_EQ(messages.shown, std::vector<std::string>{std::string("Не удален файл "_cp) + filePath()});
}

TEST_F(RegisterFile, EntriesBeyond3000StayInTheFileAndTheOperatorIsTold) {
    std::vector<uint8_t> bytes;
    for (int32_t serial = 1; serial <= 3002; ++serial) {
        auto entry = entryBytes(serial, "01", OneBits, OneBits, 1, 0, 0);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    writeBytes(filePath(), bytes);

    loadRegister(*meters, folders, files, messages);
    EXPECT_EQ(meters->count, 3000);
    EXPECT_EQ(meters->entries[2999].serialNumber, 3000);
    EXPECT_EQ(meters->entriesLeftInFile, 2);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find(filePath()), std::string::npos);

    removeEntry(*meters, 1);
    updateEntry(*meters, 2, EntryUpdate::mk(9));
    EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
    std::vector<uint8_t> saved = readBytes(filePath());
    // 2999 entries from the table and the 2 beyond it make 3001, or 84028 bytes.
    ASSERT_EQ(saved.size(), 3001u * 28);
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.begin() + 28),
              entryBytes(2, "01", OneBits, OneBits, 9, 0, 0));
    // The two entries the table had no room for are carried over byte for byte, behind the changed
    // ones.
    EXPECT_EQ(std::vector<uint8_t>(saved.end() - 56, saved.end()),
              std::vector<uint8_t>(bytes.end() - 56, bytes.end()));
}

}  // namespace
}  // namespace kvelt
