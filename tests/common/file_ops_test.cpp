/*
 * Exercises PosixFileOps on real files: which openers create, empty or refuse a file, how links
 * are followed, how temporaries are named and how text is appended. The tests start from a path in
 * a temporary folder where nothing exists until they make it. An open handle holds its file even
 * against the same process, so a handle is closed before its path is opened again. The last test
 * wraps the same object in DiskFullFileOps, which cuts writes off after a set number of bytes.
 */
#include "common/file_ops.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/disk_full_file_ops.h"
#include "files/file_test_support.h"

namespace kvelt {
namespace {

using test::TempFolder;
using test::readBytes;
using test::writeBytes;

class PosixFiles : public ::testing::Test {
protected:
    TempFolder folder;
    PosixFileOps files;
    std::string path = folder / "data";
};

TEST_F(PosixFiles, HeldFileRefusesEverySecondOpenerAndKeepsItsContent) {
    writeBytes(path, {1, 2, 3});
    FileOps::Handle first = files.openOrCreateFile(path.c_str());
    ASSERT_NE(first, FileOps::NoFile);
    EXPECT_EQ(files.openOrCreateFile(path.c_str()), FileOps::NoFile);
    EXPECT_EQ(files.openExistingFile(path.c_str()), FileOps::NoFile);
    // The file must be emptied after it is held and not while it is being opened, or this refused
    // call would already have destroyed the content checked next.
    EXPECT_EQ(files.createFileTruncating(path.c_str()), FileOps::NoFile);
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    files.closeFile(first);

    FileOps::Handle truncated = files.createFileTruncating(path.c_str());
    ASSERT_NE(truncated, FileOps::NoFile);
    EXPECT_EQ(files.fileSize(truncated), 0);
    EXPECT_EQ(files.writeFile(truncated, "abcd", 4), 4u);
    EXPECT_TRUE(files.flushFile(truncated));
    // Position 1 skips the "a", so 3 of the 8 bytes asked for are left to read. The rest of `back`
    // stays zero and ends the string.
    ASSERT_TRUE(files.seekTo(truncated, 1));
    char back[8] = {};
    EXPECT_EQ(files.readFile(truncated, back, sizeof back), 3u);
    EXPECT_STREQ(back, "bcd");
    files.closeFile(truncated);
}

TEST_F(PosixFiles, OpenersCreateOnlyWhereTheySay) {
    EXPECT_EQ(files.openExistingFile(path.c_str()), FileOps::NoFile);
    EXPECT_FALSE(files.fileExists(path.c_str()));
    FileOps::Handle created = files.openOrCreateFile(path.c_str());
    ASSERT_NE(created, FileOps::NoFile);
    files.closeFile(created);
    EXPECT_TRUE(files.fileExists(path.c_str()));
    EXPECT_FALSE(files.fileExists(folder.path().c_str()));  // a folder is not a file

    std::string sub = folder / "sub";
    EXPECT_TRUE(files.makeFolder(sub.c_str()));
    // A folder that is already there counts as a failure, so a caller can't read false as "there
    // is no such folder".
    EXPECT_FALSE(files.makeFolder(sub.c_str()));
    EXPECT_TRUE(files.renameFile(path.c_str(), (sub + "/moved").c_str()));
    EXPECT_TRUE(files.removeFile((sub + "/moved").c_str()));
    EXPECT_FALSE(files.removeFile((sub + "/moved").c_str()));

    PathText current;
    EXPECT_TRUE(files.currentFolder(current));
    EXPECT_FALSE(current.empty());
}

TEST_F(PosixFiles, AnExistingFileIsARegularOneOpenedAtOnce) {
    writeBytes(path, {1, 2, 3});
    std::string fifo = folder / "fifo";
    // Opening a FIFO to read normally blocks until a writer comes, so a regression here would show
    // as a test that hangs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_symlink("data", folder / "link");
    std::filesystem::create_symlink(fifo, folder / "link-to-fifo");
    // Nobody writes to the FIFO: an opener that waited for one would never come back.
    for (const std::string& refused : {fifo, folder / "link-to-fifo", std::string("/dev/null"),
                                       folder.path(), folder / "missing"}) {
        EXPECT_EQ(files.openExistingFile(refused.c_str()), FileOps::NoFile) << refused;
        EXPECT_EQ(files.openForRewriting(refused.c_str()), FileOps::NoFile) << refused;
    }
    FileOps::Handle linked = files.openExistingFile((folder / "link").c_str());
    ASSERT_NE(linked, FileOps::NoFile);
    // 3 is the size of the file the link names; the link itself, holding the text "data", would be
    // 4 long.
    EXPECT_EQ(files.fileSize(linked), 3);
    files.closeFile(linked);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(PosixFiles, LinksAreFollowedToTheFileTheyName) {
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink("sub/second", folder / "first");
    // A relative link counts from the folder it lies in, here sub, so "../target" leads back to
    // the temporary folder. No file named target is made: the end of the chain need not exist.
    std::filesystem::create_symlink("../target", folder / "sub/second");
    std::filesystem::create_symlink("loop-b", folder / "loop-a");
    std::filesystem::create_symlink("loop-a", folder / "loop-b");
    PathText file;
    ASSERT_TRUE(files.followLinks((folder / "first").c_str(), file));
    // Normalised first, since the path may come back with "sub/.." still in it.
    EXPECT_EQ(std::filesystem::path(file.c_str()).lexically_normal(), folder / "target");
    // A path that is no link, and here not even a file, comes back as it was given.
    ASSERT_TRUE(files.followLinks(path.c_str(), file));
    EXPECT_EQ(std::string(file.view()), path);
    EXPECT_FALSE(files.followLinks((folder / "loop-a").c_str(), file));
}

TEST_F(PosixFiles, TemporaryFilesHaveNamesOfTheirOwn) {
    PathText first;
    PathText second;
    // Starts as true, so the check after the first call shows that the call itself sets it to
    // false.
    bool refused = true;
    FileOps::Handle a = files.createTemporaryBeside(path.c_str(), first, refused);
    EXPECT_FALSE(refused);
    FileOps::Handle b = files.createTemporaryBeside(path.c_str(), second, refused);
    ASSERT_NE(a, FileOps::NoFile);
    ASSERT_NE(b, FileOps::NoFile);
    EXPECT_NE(first.view(), second.view());
    // The name is "~", the file's own name, the process number and then a part that differs
    // between the two.
    std::string prefix = (folder / "~data.") + std::to_string(::getpid()) + ".";
    EXPECT_TRUE(first.view().starts_with(prefix)) << first.c_str();
    files.closeFile(a);
    files.closeFile(b);
    // The process's own temporaries are never taken for leftovers.
    EXPECT_TRUE(test::exists(first.c_str()));
    EXPECT_TRUE(test::exists(second.c_str()));

    std::string missingFolder = folder / "missing/data";
    EXPECT_EQ(files.createTemporaryBeside(missingFolder.c_str(), first, refused), FileOps::NoFile);
    EXPECT_FALSE(refused);
}

TEST_F(PosixFiles, TextAppendPutsCrBeforeEveryLf) {
    for (std::string_view part : {std::string_view("\nA\n\rB"), std::string_view("\r\n")}) {
        FileOps::Handle file = files.openForAppend(path.c_str());
        ASSERT_NE(file, FileOps::NoFile);
        // The count returned is of characters taken in and not of bytes written: the first part
        // gives 5, though 7 bytes reach the file. A CR already before an LF is not looked at, so
        // "\r\n" becomes CR CR LF.
        EXPECT_EQ(files.appendText(file, part.data(), part.size()), part.size());
        files.closeFile(file);
    }
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'\r', '\n', 'A', '\r', '\n', '\r', 'B',
                                                     '\r', '\r', '\n'}));

    // A text longer than the translation block comes out whole.
    std::string lines;
    for (int i = 0; i < 700; ++i) lines += "\n\r";
    FileOps::Handle file = files.openForAppend(path.c_str());
    EXPECT_EQ(files.appendText(file, lines.data(), lines.size()), lines.size());
    files.closeFile(file);
    // 10 bytes are there from the two appends above. Each of the 700 pairs grows from 2 bytes to
    // 3, as its LF gains a CR and its own CR stays.
    EXPECT_EQ(readBytes(path).size(), 10u + 700 * 3);
}

TEST_F(PosixFiles, FullDiskCutsWritesAndAppends) {
    // The 5 bytes are shared by the writes that follow: 3 go to the first, 2 of 4 to the second
    // and none to the third.
    DiskFullFileOps fullDisk(files, 5);
    FileOps::Handle file = fullDisk.createFileTruncating(path.c_str());
    EXPECT_EQ(fullDisk.writeFile(file, "abc", 3), 3u);
    EXPECT_EQ(fullDisk.writeFile(file, "defg", 4), 2u);
    EXPECT_EQ(fullDisk.writeFile(file, "h", 1), 0u);
    fullDisk.closeFile(file);
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));

    fullDisk.setFreeBytes(2);
    file = fullDisk.openForAppend(path.c_str());
    EXPECT_EQ(fullDisk.appendText(file, "x\ny", 3), 1u);  // the LF needs two bytes, one is left
    fullDisk.closeFile(file);
    // The 5 bytes from before and the "x". The CR and LF are not split to fill the last free byte,
    // and the "y" behind them is not written either.
    EXPECT_EQ(readBytes(path).size(), 6u);
}

}  // namespace
}  // namespace kvelt
