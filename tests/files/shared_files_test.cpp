// Two programs in one folder: the register and the settings are never lost or misread,
// whatever the order in which the programs load and save.

#include "files/shared_file_lock.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "common/cp1251.h"
#include "file_test_support.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "refusing_disk.h"
#include "support/register_file.h"

namespace kvelt {
namespace {

using namespace std::chrono_literals;
using test::RecordingMessages;
using test::TempFolder;
using test::readBytes;
using test::writeBytes;

// The real disk, with a say at the moments where another program could come in between.
class SteppedDisk : public PosixFileOps {
public:
    std::function<void()> beforeRename = [] {};
    std::function<void()> afterRename = [] {};
    std::function<void(bool)> afterTryLock = [](bool) {};

    bool renameFile(const char* from, const char* to) override {
        beforeRename();
        bool renamed = PosixFileOps::renameFile(from, to);
        afterRename();
        return renamed;
    }
    bool tryLock(Handle file, bool exclusive) override {
        bool taken = PosixFileOps::tryLock(file, exclusive);
        afterTryLock(taken);
        return taken;
    }
};

// Another program holding a file with flock for a while, as `flock -s FILE sleep 1.5` does.
class ForeignHolder {
public:
    ForeignHolder(const std::string& path, int lock, std::chrono::milliseconds period) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, lock | LOCK_NB), 0) << path;
        release_ = std::thread([this, period] {
            std::this_thread::sleep_for(period);
            ::close(fd_);
        });
    }
    ~ForeignHolder() { release_.join(); }

private:
    int fd_ = -1;
    std::thread release_;
};

std::vector<uint8_t> entryFor(int32_t serial) {
    return test::registerFileBytes({test::registerEntry(serial)});
}

class SharedFiles : public ::testing::Test {
protected:
    SharedFiles() {
        folders.startFolder = PathText(folder.path());
        folders.settingsFolder = PathText(folder.path());
        folders.registerFile = pathInFolder(folders.startFolder, RegisterFileName);
    }
    std::string registerPath() const { return folder / "kvebaza.kvb"; }
    std::string settingsPath() const { return folder / "kvelt.ini"; }
    std::string lockOf(const std::string& path) const {
        return std::string(SharedFileLock::lockFileOf(files, PathText(path)).view());
    }
    std::vector<int32_t> serialsInFile() const {
        std::vector<uint8_t> bytes = readBytes(registerPath());
        std::vector<int32_t> serials;
        for (std::size_t at = 0; at + 28 <= bytes.size(); at += 28) {
            int32_t serial;
            std::memcpy(&serial, bytes.data() + at, 4);
            serials.push_back(serial);
        }
        return serials;
    }
    // A settings file whose depth is the given one; every other field as by default.
    std::vector<uint8_t> settingsWithDepth(int32_t depth) {
        SettingsRecord record;
        record.depthDays = depth;
        uint8_t bytes[SettingsRecord::FileSize];
        encodeSettings(record, bytes);
        return {bytes, bytes + sizeof bytes};
    }

    TempFolder folder;
    Folders folders;
    mutable PosixFileOps files;
    RecordingMessages messages;
};

TEST_F(SharedFiles, LockFileLiesBesideTheFileALinkNames) {
    std::filesystem::create_directory(folder / "real");
    std::filesystem::create_symlink(folder / "real/kvebaza.kvb", registerPath());
    EXPECT_EQ(lockOf(registerPath()), folder / "real/.kvebaza.kvb.lock");
    EXPECT_EQ(lockOf("kvelt.ini"), ".kvelt.ini.lock");

    // A name planted where the lock file goes is never followed: no lock file, and the data
    // file's own lock still guards it.
    std::filesystem::create_symlink(folder / "elsewhere", folder / ".kvelt.ini.lock");
    EXPECT_EQ(files.openLockFile((folder / ".kvelt.ini.lock").c_str()), FileOps::NoFile);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
}

// Program A is stopped in its save just before the rename, until program B either waits for
// it or has made a save of its own; without a lock for the first save the later rename
// would win and one meter would be lost.
TEST_F(SharedFiles, TwoFirstSavesInAFreshFolderKeepBothMeters) {
    std::promise<void> aInside, bMoved;
    std::shared_future<void> bMovedSeen = bMoved.get_future().share();
    SteppedDisk aDisk, bDisk;
    bool aStopped = false;
    aDisk.beforeRename = [&] {
        if (std::exchange(aStopped, true)) return;
        aInside.set_value();
        bMovedSeen.wait_for(5s);
    };
    bool told = false;
    auto tellA = [&] {
        if (!std::exchange(told, true)) bMoved.set_value();
    };
    bDisk.afterTryLock = [&](bool taken) {
        if (!taken) tellA();  // B waits for A
    };
    bDisk.afterRename = tellA;  // B saved without waiting

    auto a = std::make_unique<MeterRegister>();
    auto b = std::make_unique<MeterRegister>();
    loadRegister(*a, folders, aDisk, messages);
    loadRegister(*b, folders, bDisk, messages);
    addEntry(*a, 111, "01");
    addEntry(*b, 222, "02");

    RecordingMessages aMessages;
    bool aSaved = false;
    std::thread first([&] { aSaved = saveRegister(*a, folders, aDisk, aMessages); });
    aInside.get_future().wait();
    bool bSaved = saveRegister(*b, folders, bDisk, messages);
    tellA();
    first.join();

    EXPECT_TRUE(aSaved);
    EXPECT_TRUE(bSaved);
    EXPECT_EQ(serialsInFile(), (std::vector<int32_t>{111, 222}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(aMessages.shown.empty());
}

// Another program holds the register for reading for 1.5 s, on the file itself (a program of
// another kind) or on its lock file (one of ours loading): a save waits for it.
TEST_F(SharedFiles, ASaveWaitsForAProgramThatHoldsTheRegisterForReading) {
    for (bool onLockFile : {false, true}) {
        SCOPED_TRACE(onLockFile ? "lock file" : "register file");
        writeBytes(registerPath(), entryFor(1));
        auto meters = std::make_unique<MeterRegister>();
        loadRegister(*meters, folders, files, messages);
        addEntry(*meters, 2, "02");
        {
            ForeignHolder reader(onLockFile ? lockOf(registerPath()) : registerPath(), LOCK_SH,
                                 1500ms);
            EXPECT_TRUE(saveRegister(*meters, folders, files, messages));
        }
        EXPECT_EQ(serialsInFile(), (std::vector<int32_t>{1, 2}));
        EXPECT_TRUE(messages.shown.empty()) << messages.shown[0];
    }
}

// kvelt.ini being saved by another program at start-up for a second: the stored settings
// are used, not the defaults.
TEST_F(SharedFiles, SettingsHeldForASecondAtStartUpAreWaitedFor) {
    writeBytes(settingsPath(), settingsWithDepth(7));
    for (bool onLockFile : {false, true}) {
        SCOPED_TRACE(onLockFile ? "lock file" : "settings file");
        SettingsRecord record;
        SettingsFileState state;
        {
            ForeignHolder saver(onLockFile ? lockOf(settingsPath()) : settingsPath(), LOCK_EX,
                                1000ms);
            loadSettings(record, state, folders, files, messages);
        }
        EXPECT_EQ(record.depthDays, 7);
        EXPECT_FALSE(state.unreadable);
        EXPECT_TRUE(messages.shown.empty());
    }
}

// Held past the wait, the file is kept: the run says so once and saves nothing over it.
TEST_F(SharedFiles, SettingsThatCannotBeReadAreNeverSavedOver) {
    std::vector<uint8_t> stored = settingsWithDepth(7);
    writeBytes(settingsPath(), stored);
    SettingsRecord record;
    SettingsFileState state;
    state.heldFileWaitMs = 50;
    {
        ForeignHolder saver(lockOf(settingsPath()), LOCK_EX, 300ms);
        loadSettings(record, state, folders, files, messages);
    }
    EXPECT_TRUE(state.unreadable);
    EXPECT_EQ(record.depthDays, 30);
    EXPECT_FALSE(state.saveFailed);
    EXPECT_EQ(saveSettings(record, state, folders, files, messages), SaveResult::NotOpened);
    EXPECT_TRUE(state.saveFailed);
    EXPECT_EQ(readBytes(settingsPath()), stored);
    EXPECT_EQ(messages.shown, std::vector<std::string>{std::string("Не открыт kvelt.ini"_cp)});
}

// A read that comes out short is the disk's fault, never a save of ours: both files stay,
// the operator is told once for each, and nothing of the run is written over them.
TEST_F(SharedFiles, AShortReadAtStartUpKeepsBothFiles) {
    std::vector<uint8_t> stored = settingsWithDepth(7);
    writeBytes(settingsPath(), stored);
    std::vector<uint8_t> meters = entryFor(1);
    writeBytes(registerPath(), meters);
    test::RefusingDisk disk;
    disk.shortReads = true;

    SettingsRecord record;
    SettingsFileState state;
    loadSettings(record, state, folders, disk, messages);
    auto table = std::make_unique<MeterRegister>();
    loadRegister(*table, folders, disk, messages);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].starts_with(std::string("Не прочитан файл "_cp) + settingsPath()))
        << messages.shown[0];
    EXPECT_TRUE(messages.shown[1].starts_with(std::string("Не прочитан файл "_cp) + registerPath()))
        << messages.shown[1];
    EXPECT_TRUE(state.unreadable);
    EXPECT_TRUE(table->fileUnreadable);

    disk.shortReads = false;
    addEntry(*table, 2, "02");
    EXPECT_EQ(saveSettings(record, state, folders, disk, messages), SaveResult::NotOpened);
    EXPECT_FALSE(saveRegister(*table, folders, disk, messages));
    EXPECT_EQ(readBytes(settingsPath()), stored);
    EXPECT_EQ(readBytes(registerPath()), meters);
    EXPECT_EQ(messages.shown.size(), 2u) << "told once";
}

}  // namespace
}  // namespace kvelt
