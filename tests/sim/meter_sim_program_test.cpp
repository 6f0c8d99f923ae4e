/*
 * Runs the built kvelt-meter-sim as a separate process and checks it from outside: its exit code,
 * the symbolic link it offers, its log and the replies a LineClient gets. launch starts it, a loop
 * on exists waits until the link is there, and waitForExit collects the exit code and reaps the
 * child. The tests expect 0 for a normal end, whether by SIGTERM or by the time limit, and 1 or 64
 * for a refusal.
 */
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/file_test_support.h"
#include "tests/sim/line_client.h"

extern char** environ;

namespace kvelt {
namespace {

using namespace kvelt::test;

const std::string Program = std::string(KVELT_BINARY_DIR) + "/kvelt-meter-sim";
const std::string Examples = std::string(KVELT_SOURCE_DIR) + "/sim/examples/";

// Returns the child's process id, or -1 when it could not be started. argv points into the strings
// of arguments, so the program name goes in first and the vector must not change once the pointers
// are taken.
pid_t launch(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), Program);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit code, or -1 when the program did not end within the time.
int waitForExit(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // WNOHANG gives 0 while the child still runs, so the loop goes on. A child ended by a
        // signal has no exit code; it is reported as 128, which none of the tests expects.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL cannot be caught, so the blocking wait after it ends soon and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

bool exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, so a link whose target is gone still exists here.
    return lstat(path.c_str(), &info) == 0;
}

TEST(MeterSimProgram, ServesSessionAfterSessionUntilTerminatedAndRemovesItsLink) {
    TempFolder folder;
    std::string link = folder / "line";
    std::string log = folder / "program.log";
    // A link already at this path would end the wait below before the program is up.
    unlink(link.c_str());
    pid_t pid = launch({"--link", link, "--config", Examples + "three-meters.json", "--log", log,
                        "--seconds", "60"});
    ASSERT_GT(pid, 0);
    // Up to 250 waits of 20 ms, so five seconds for the link to appear.
    for (int i = 0; i < 250 && !exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(link));

    for (const char* modem : {"03", "12", "27"}) {
        LineClient client(link);
        ASSERT_TRUE(client.opened) << modem;
        EXPECT_TRUE(client.signOn(modem)) << modem;
        EXPECT_EQ(client.command("0:1"), ReplyStatus::Ok) << modem;
        EXPECT_EQ(client.breakRequest(), ReplyStatus::Ok) << modem;
    }

    // The end must come from the signal, since the 60 s limit lies well beyond the ten seconds
    // allowed here.
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
    EXPECT_FALSE(exists(link));
    struct stat info {};
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_GT(info.st_size, 100);
}

// A second simulator on the same link leaves the first one's line alone; a link left over by
// one that is gone is taken over.
TEST(MeterSimProgram, ALinkAnotherSimulatorServesIsRefusedAndALeftOverOneReplaced) {
    // mkdtemp writes the folder's name over the X's, so this must be a writable array.
    char folderTemplate[] = "/tmp/kvelt_sim_link_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string link = folder + "/line";
    pid_t first = launch({"--link", link, "--config", Examples + "three-meters.json", "--seconds", "60"});
    ASSERT_GT(first, 0);
    for (int i = 0; i < 250 && !exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(link));
    // readlink adds no terminating zero; the zeroed buffer and the size less one keep one at the
    // end.
    char served[4096] = {};
    ASSERT_GT(readlink(link.c_str(), served, sizeof served - 1), 0);

    // The second program would end with 0 after its five seconds if it served the line, so 1 can
    // only be its refusal.
    EXPECT_EQ(waitForExit(launch({"--link", link, "--config", Examples + "seasons.json", "--seconds", "5"}),
                          std::chrono::seconds(10)),
              1);
    char after[4096] = {};
    ASSERT_GT(readlink(link.c_str(), after, sizeof after - 1), 0);
    EXPECT_STREQ(after, served) << "the link still leads to the first simulator's line";
    {
        LineClient client(link);
        ASSERT_TRUE(client.opened);
        EXPECT_TRUE(client.signOn("03"));
        EXPECT_EQ(client.breakRequest(), ReplyStatus::Ok);
    }
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(waitForExit(first, std::chrono::seconds(10)), 0);

    // symlink fails when the name is taken, so this also shows that the first program removed its
    // link. The target does not exist, as after a simulator that is gone.
    ASSERT_EQ(symlink("/dev/pts/no-such-terminal", link.c_str()), 0);
    EXPECT_EQ(waitForExit(launch({"--link", link, "--config", Examples + "seasons.json", "--seconds", "1"}),
                          std::chrono::seconds(10)),
              0);
    EXPECT_FALSE(exists(link));
    rmdir(folder.c_str());
}

TEST(MeterSimProgram, EndsAtItsTimeLimitAndRefusesBadArguments) {
    TempFolder folder;
    std::string link = folder / "line";
    pid_t pid = launch({"--link", link, "--config", Examples + "seasons.json", "--seconds", "1"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);
    EXPECT_FALSE(exists(link));

    // An unreadable configuration gives 1, while a missing --link or a malformed --adapter gives
    // 64. None of them may leave a link, which the last check covers.
    EXPECT_EQ(waitForExit(launch({"--link", link, "--config", "/nonexistent.json"}),
                          std::chrono::seconds(10)),
              1);
    EXPECT_EQ(waitForExit(launch({"--config", Examples + "seasons.json"}), std::chrono::seconds(10)),
              64);
    EXPECT_EQ(waitForExit(launch({"--link", link, "--config", Examples + "seasons.json", "--adapter", "16"}),
                          std::chrono::seconds(10)),
              64);
    EXPECT_FALSE(exists(link));
}

// Through a 16 ms adapter with echo, the client's own link still signs on and reads; the
// line's log shows each request handed back before its reply.
TEST(MeterSimProgram, AnAdapterWithEchoServesTheClientThroughPacketsAndEchoes) {
    TempFolder folder;
    std::string link = folder / "line";
    std::string log = folder / "adapter.log";
    unlink(link.c_str());
    unlink(log.c_str());
    pid_t pid = launch({"--link", link, "--config", Examples + "three-meters.json", "--log", log, "--pace",
                        "--baud", "19200", "--adapter", "ftdi", "--echo", "--seconds", "60"});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 250 && !exists(link); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(exists(link));
    {
        // Generous waits for a byte: the 16 ms timer, whatever the load of the machine.
        LineClient client(link, 19200, 60);
        ASSERT_TRUE(client.opened);
        EXPECT_TRUE(client.signOn("03"));
        EXPECT_EQ(client.command("1:2"), ReplyStatus::Ok);
        EXPECT_GT(client.link.receivedCount, 62u) << "a reply longer than one packet";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0);

    std::ifstream in(log);
    // The log is read after the program's exit, so nothing more is written to it. The extra
    // parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t request = text.find("-> 2F 3F 30 33 0D");
    std::size_t echo = text.find("<- 2F 3F 30 33 0D");
    ASSERT_NE(request, std::string::npos) << text;
    // Checked on its own because npos is the largest value: a missing echo would still pass the
    // order check below.
    EXPECT_NE(echo, std::string::npos) << text;
    EXPECT_LT(request, echo);
}

}  // namespace
}  // namespace kvelt
