#include "common/file_ops.h"

#include <gtest/gtest.h>

#include "common/disk_full_file_ops.h"
#include "files/file_test_support.h"

namespace kvelt {
namespace {

using testing::TempFolder;
using testing::readBytes;
using testing::writeBytes;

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
    EXPECT_EQ(files.createFileTruncating(path.c_str()), FileOps::NoFile);
    EXPECT_EQ(readBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    files.closeFile(first);

    FileOps::Handle truncated = files.createFileTruncating(path.c_str());
    ASSERT_NE(truncated, FileOps::NoFile);
    EXPECT_EQ(files.fileSize(truncated), 0);
    EXPECT_EQ(files.writeFile(truncated, "abcd", 4), 4u);
    EXPECT_TRUE(files.flushFile(truncated));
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
    EXPECT_FALSE(files.makeFolder(sub.c_str()));
    EXPECT_TRUE(files.renameFile(path.c_str(), (sub + "/moved").c_str()));
    EXPECT_TRUE(files.removeFile((sub + "/moved").c_str()));
    EXPECT_FALSE(files.removeFile((sub + "/moved").c_str()));

    PathText current;
    EXPECT_TRUE(files.currentFolder(current));
    EXPECT_FALSE(current.empty());
}

TEST_F(PosixFiles, TextAppendPutsCrBeforeEveryLf) {
    for (std::string_view part : {std::string_view("\nA\n\rB"), std::string_view("\r\n")}) {
        FileOps::Handle file = files.openForAppend(path.c_str());
        ASSERT_NE(file, FileOps::NoFile);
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
    EXPECT_EQ(readBytes(path).size(), 10u + 700 * 3);
}

TEST_F(PosixFiles, FullDiskCutsWritesAndAppends) {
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
    EXPECT_EQ(readBytes(path).size(), 6u);
}

}  // namespace
}  // namespace kvelt
