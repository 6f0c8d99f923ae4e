/*
 * Checks how the per-user program folder is chosen from two directory values, and how that folder
 * is made and entered. The choice is checked by a table; entering is checked on a real disk inside
 * a temporary folder. Entering changes the working directory of the whole process, so the fixture
 * remembers the starting one and returns to it after each test.
 */
#include "common/program_folder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kvelt {
namespace {

TEST(ProgramFolder, UserFolderFollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        const char* folder;
    };
    // An absolute first value wins; an unset, empty or relative one falls back to the home folder,
    // and without an absolute home the result is empty.
    const Case cases[] = {
        {"/data/eng", "/home/eng", "/data/eng/kvelt"},
        {nullptr, "/home/eng", "/home/eng/.local/share/kvelt"},
        {"", "/home/eng", "/home/eng/.local/share/kvelt"},
        {"relative/share", "/home/eng", "/home/eng/.local/share/kvelt"},
        {nullptr, nullptr, ""},
        {nullptr, "not/absolute", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(userProgramFolder(c.xdgDataHome, c.home), c.folder)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

class EnterProgramFolder : public ::testing::Test {
protected:
    std::filesystem::path root;
    std::filesystem::path startedIn = std::filesystem::current_path();

    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path() / "kvelt-folder-XXXXXX";
        // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
        // path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        // Leave the folder before deleting it, or later tests would start in a directory that is
        // gone.
        std::filesystem::current_path(startedIn);
        std::filesystem::remove_all(root);
    }
};

TEST_F(EnterProgramFolder, MakesTheMissingFoldersAndWorksThere) {
    std::string problem;
    ASSERT_TRUE(enterProgramFolder((root / "share/kvelt").string(), problem)) << problem;
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root / "share/kvelt"));

    // An existing folder is entered as it is.
    std::ofstream(root / "share/kvelt/kvelt.ini") << "kept";
    ASSERT_TRUE(enterProgramFolder((root / "share/kvelt").string(), problem)) << problem;
    // The relative name is found only if the working directory is the new folder.
    EXPECT_TRUE(std::filesystem::exists("kvelt.ini"));
}

TEST_F(EnterProgramFolder, RefusesAFileInTheWayAndStaysWhereItWas) {
    std::ofstream(root / "plain") << "not a folder";
    std::filesystem::current_path(root);
    std::string problem;
    // The empty name comes last, so the check after the loop reads its message.
    for (std::string folder : {(root / "plain").string(), (root / "plain/below").string(), std::string()}) {
        EXPECT_FALSE(enterProgramFolder(folder, problem)) << folder;
        EXPECT_FALSE(problem.empty());
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root));
    }
    EXPECT_NE(problem.find("no folder"), std::string::npos);
}

}  // namespace
}  // namespace kvelt
