// Saves of kvelt.ini, kvebaza.kvb and the exchange files on a real disk: what a save does to
// links, names it finds in its way, permissions and folders that take no new file.

#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/cp1251.h"
#include "support/disk_full_file_ops.h"
#include "file_test_support.h"
#include "files/meter_register.h"
#include "files/settings.h"

namespace kvelt {
namespace {

namespace fs = std::filesystem;
using test::RecordingMessages;
using test::TempFolder;
using test::namesIn;
using test::readBytes;
using test::writeBytes;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// The number of a process that has ended.
pid_t endedProcess() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A folder where no new file may be made: creating the temporary file is refused as a
// folder without write permission refuses it (the tests may run as root, who is never
// refused).
class ClosedFolderFileOps : public DiskFullFileOps {
public:
    explicit ClosedFolderFileOps(FileOps& inner) : DiskFullFileOps(inner, SIZE_MAX) {}
    Handle createTemporaryBeside(const char*, PathText&, bool& folderRefused) override {
        folderRefused = true;
        return NoFile;
    }
};

class Saves : public ::testing::Test {
protected:
    Saves() {
        folders.startFolder = PathText(folder.path());
        folders.settingsFolder = PathText(folder.path());
        folders.registerFile = pathInFolder(folders.startFolder, RegisterFileName);
        record.depthDays = 17;
    }

    std::string iniPath() const { return folder / "kvelt.ini"; }

    Bytes savedImage() const {
        uint8_t bytes[SettingsRecord::FileSize];
        encodeSettings(record, bytes);
        return {bytes, bytes + sizeof bytes};
    }

    TempFolder folder;
    Folders folders;
    PosixFileOps files;
    RecordingMessages messages;
    SettingsRecord record;
    SettingsFileState settingsFile;
};

TEST_F(Saves, NamesPlantedWhereTheTemporaryFileMightGoAreNeverWrittenThrough) {
    std::string victim = folder / "victim";
    writeBytes(victim, {'k', 'e', 'e', 'p'});
    std::string ended = std::to_string(endedProcess());
    std::string living = std::to_string(::getppid());
    // The fixed name of earlier saves, a leftover of a run that ended, and one of a run that
    // still goes on: the first two are removed, the third is left alone; none is followed.
    for (const std::string& name : {std::string("~kvelt.ini"), "~kvelt.ini." + ended + ".abcdefgh",
                                    "~kvelt.ini." + living + ".abcdefgh"})
        fs::create_symlink(victim, folder / name);
    writeBytes(folder / ("~kvelt.ini." + ended + ".12345678"), {'o', 'l', 'd'});

    ASSERT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::Saved);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(readBytes(iniPath()), savedImage());
    EXPECT_EQ(readBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(namesIn(folder.path()),
              (Names{".kvelt.ini.lock", "kvelt.ini", "victim", "~kvelt.ini." + living + ".abcdefgh"}));
}

TEST_F(Saves, ALinkedFileIsReplacedWhereItLiesAndTheLinkStays) {
    // kvelt.ini -> shared/link -> settings.ini, the second link relative to its folder.
    fs::create_directory(folder / "shared");
    writeBytes(folder / "shared/settings.ini", Bytes(SettingsRecord::FileSize, 0));
    fs::create_symlink("settings.ini", folder / "shared/link");
    fs::create_symlink(folder / "shared/link", iniPath());

    ASSERT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::Saved);
    EXPECT_TRUE(fs::is_symlink(iniPath()));
    EXPECT_TRUE(fs::is_symlink(folder / "shared/link"));
    EXPECT_EQ(readBytes(folder / "shared/settings.ini"), savedImage());
    EXPECT_EQ(namesIn(folder.path()), (Names{"kvelt.ini", "shared"}));
    // The lock file lies beside the file the links name.
    EXPECT_EQ(namesIn(folder / "shared"), (Names{".settings.ini.lock", "link", "settings.ini"}));

    // A link to a file not made yet makes it where the link points.
    fs::remove(folder / "shared/settings.ini");
    ASSERT_EQ(saveSettings(record, settingsFile, folders, files, messages), SaveResult::Saved);
    EXPECT_EQ(readBytes(folder / "shared/settings.ini"), savedImage());
    EXPECT_TRUE(fs::is_symlink(iniPath()));
}

TEST_F(Saves, TheNewFileKeepsTheModeAndWherePossibleTheOwnerOfTheOld) {
    // A register of meter 555, shared by a group: this run adds meter 556.
    std::string registerPath = folder / "kvebaza.kvb";
    MeterDescription known;
    known.serialNumber = 555;
    uint8_t bytes[MeterDescription::FileSize];
    encodeMeterDescription(known, bytes);
    writeBytes(registerPath, Bytes(bytes, bytes + sizeof bytes));
    ASSERT_EQ(::chmod(registerPath.c_str(), 0664), 0);
    bool mayGiveAway = ::geteuid() == 0;
    if (mayGiveAway) {
        ASSERT_EQ(::chown(registerPath.c_str(), 4321, 4322), 0);
    }
    auto meters = std::make_unique<MeterRegister>();
    loadRegister(*meters, folders, files, messages);
    addEntry(*meters, 556, "7");

    ASSERT_TRUE(saveRegister(*meters, folders, files, messages));
    EXPECT_EQ(modeOf(registerPath), 0664u);
    Bytes saved = readBytes(registerPath);
    ASSERT_EQ(saved.size(), 2 * MeterDescription::FileSize);
    EXPECT_EQ(saved[28] | saved[29] << 8, 556);
    if (mayGiveAway) {
        struct stat info {};
        ASSERT_EQ(::stat(registerPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

TEST_F(Saves, AFolderThatTakesNoNewFileGetsTheContentWrittenInPlace) {
    ClosedFolderFileOps closed(files);
    // The old file is longer than the new content: its tail goes.
    writeBytes(iniPath(), Bytes(SettingsRecord::FileSize + 40, 0xEE));
    ASSERT_EQ(saveSettings(record, settingsFile, folders, closed, messages), SaveResult::Saved);
    EXPECT_EQ(readBytes(iniPath()), savedImage());

    // Without an old file there is nothing to write in place.
    fs::remove(iniPath());
    EXPECT_EQ(saveSettings(record, settingsFile, folders, closed, messages), SaveResult::NotOpened);
    EXPECT_FALSE(fs::exists(iniPath()));

    // A full disk in place: the message, and the file keeps what was written.
    writeBytes(iniPath(), Bytes(SettingsRecord::FileSize, 0xEE));
    closed.setFreeBytes(10);
    messages.shown.clear();
    EXPECT_EQ(saveSettings(record, settingsFile, folders, closed, messages), SaveResult::ShortWrite);
    EXPECT_EQ(messages.shown, Names{std::string("Не записан файл *.ini\n"_cp)});
    Bytes kept = readBytes(iniPath());
    ASSERT_EQ(kept.size(), SettingsRecord::FileSize);
    Bytes image = savedImage();
    EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 10), Bytes(image.begin(), image.begin() + 10));
    EXPECT_EQ(kept[10], 0xEE);
}

TEST_F(Saves, AFileThatMustExistIsAnExistingRegularOne) {
    PathText target(folder / "N555.O35");
    {
        FileReplacement replacement(files, target);
        EXPECT_FALSE(replacement.open(FileReplacement::MustExist));
    }
    ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    for (FileReplacement::Existing existing : {FileReplacement::MustExist, FileReplacement::MayBeNew}) {
        FileReplacement replacement(files, target);
        EXPECT_FALSE(replacement.open(existing));
    }
    EXPECT_TRUE(fs::is_fifo(target.c_str()));
    EXPECT_EQ(namesIn(folder.path()), Names{"N555.O35"});
}

// Another program's first save lands just after this one found no file: the name is then
// taken by a regular file, which is replaced as any other, never refused.
TEST_F(Saves, AFileMadeByAnotherProgramJustAfterTheLookIsReplacedNotRefused) {
    class FileAppearsAfterTheLook final : public PosixFileOps {
    public:
        bool fileExists(const char* path) override {
            bool exists = PosixFileOps::fileExists(path);
            if (!exists && !made_) {
                made_ = true;
                std::FILE* other = std::fopen(path, "wb");
                std::fputs("other", other);
                std::fclose(other);
            }
            return exists;
        }

    private:
        bool made_ = false;
    } racing;
    PathText target(folder / "N555.O35");
    FileReplacement replacement(racing, target);
    ASSERT_TRUE(replacement.open(FileReplacement::MayBeNew));
    ASSERT_TRUE(replacement.write("ours", 4));
    EXPECT_EQ(replacement.finish(), FileReplacement::Replaced);
    EXPECT_EQ(readBytes(target.c_str()), (Bytes{'o', 'u', 'r', 's'}));
}

}  // namespace
}  // namespace kvelt
