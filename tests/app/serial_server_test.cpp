// kvelt-cli through a real serial server: ser2net bridges the virtual line's pseudo-terminal
// to a TCP port on 127.0.0.1, and a read and a scan over tcp:HOST:PORT must leave the same
// files as over the pseudo-terminal itself.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/file_test_support.h"
#include "sim/meter_config.h"
#include "sim/meter_line.h"
#include "sim/serial_server.h"

namespace kvelt::test {
namespace {

// Every modem number answers, so that a scan of the whole line stays short; meter 07 has a
// load profile.
std::string fullLine() {
    std::string json = R"({"meters": [)";
    for (int n = 1; n <= 99; ++n) {
        char modem[3];
        std::snprintf(modem, sizeof modem, "%02d", n);
        json += std::string(n > 1 ? "," : "") + R"({"modem": ")" + modem + R"(", "serial": )" +
                std::to_string(7000 + n) + R"(, "totals": [1523.40625, 2.5, 300.125, 0.5])";
        if (n == 7)
            json += R"(, "profile": {"generator": {"seed": 7, "base": [5000000, 0, 2000000, 0],
                                                   "spread": [4000000, 0, 1000000, 0]}})";
        json += "}";
    }
    return json + "]}";
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The exchange file without the meter clock, which is read a few seconds apart: the header's
// time stamp and the readings record's.
std::string withoutClock(std::string file) {
    if (file.size() < 27 + 39) return file;
    file.replace(0, 7, 7, '\0');
    file.replace(file.size() - 39 + 1, 6, 6, '\0');
    return file;
}

class SerialServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (Ser2netServer::program().empty()) GTEST_SKIP() << "ser2net is not installed (scripts/deps.sh installs it)";
        LineConfig config;
        std::string error;
        ASSERT_TRUE(parseLineConfig(fullLine(), config, error)) << error;
        line = std::make_unique<MeterLine>(config);
        ASSERT_TRUE(line->start(&error)) << error;
        ASSERT_TRUE(server.start(line->slavePath(), folder.path(), error)) << error;
    }

    // kvelt-cli in a folder of its own, on the given port.
    int cli(const std::string& where, const std::string& arguments) {
        std::filesystem::create_directories(folder / where);
        std::string command = "cd '" + (folder / where) + "' && '" + KVELT_BINARY_DIR + "/kvelt-cli' " + arguments +
                              " >out.txt 2>err.txt";
        int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string tcp() const { return "tcp:127.0.0.1:" + std::to_string(server.port()); }

    TempFolder folder;
    std::unique_ptr<MeterLine> line;
    Ser2netServer server;
};

TEST_F(SerialServer, ReadGivesTheSameExchangeFileAsThePseudoTerminal) {
    const std::string read = " --modem 7 --serial 7007 --depth 10 --no-correction --work-folder . --json";
    ASSERT_EQ(cli("tcp", "read --port " + tcp() + read), 0) << contents(folder / "tcp/err.txt");
    ASSERT_EQ(cli("pty", "read --port " + line->slavePath() + read), 0) << contents(folder / "pty/err.txt");

    auto exchangeFile = [&](const std::string& where) {
        for (const auto& day : std::filesystem::directory_iterator(folder / where))
            if (day.is_directory())
                for (const auto& file : std::filesystem::directory_iterator(day.path()))
                    if (file.path().filename().string().starts_with("N7007")) return file.path().string();
        return std::string();
    };
    std::string overTcp = exchangeFile("tcp");
    std::string overPty = exchangeFile("pty");
    ASSERT_FALSE(overTcp.empty());
    ASSERT_FALSE(overPty.empty());
    EXPECT_EQ(std::filesystem::path(overTcp).filename(), std::filesystem::path(overPty).filename());
    std::string tcpBytes = contents(overTcp);
    EXPECT_GT(tcpBytes.size(), 27u + 10 * 7) << "a profile of ten days";
    EXPECT_EQ(withoutClock(tcpBytes), withoutClock(contents(overPty)));
}

TEST_F(SerialServer, ScanFindsTheSameMetersAsThePseudoTerminal) {
    ASSERT_EQ(cli("tcp", "scan --port " + tcp() + " --json"), 0) << contents(folder / "tcp/err.txt");
    ASSERT_EQ(cli("pty", "scan --port " + line->slavePath() + " --json"), 0) << contents(folder / "pty/err.txt");
    std::string registerOverTcp = contents(folder / "tcp/kvebaza.kvb");
    EXPECT_EQ(registerOverTcp.size(), 99u * 28);
    EXPECT_EQ(registerOverTcp, contents(folder / "pty/kvebaza.kvb"));
    EXPECT_EQ(contents(folder / "tcp/out.txt"), contents(folder / "pty/out.txt"));
}

}  // namespace
}  // namespace kvelt::test
