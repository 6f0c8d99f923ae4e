// kvelt-cli as other tools run it: its output, messages and exit statuses, against a
// virtual meter line served from the test process.

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "files/file_test_support.h"
#include "files/settings.h"
#include "sim/meter_config.h"
#include "sim/meter_line.h"

namespace kvelt::testing {
namespace {

constexpr std::string_view OneMeter = R"({"meters": [{
    "modem": "07", "serial": 555, "version": "V1.0.7", "clock_offset_s": -95,
    "totals": [1523.40625, 2.5, 300.125, 0.5]}]})";

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliProgram : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<MeterLine> line;

    void startLine(std::string_view json) {
        LineConfig config;
        std::string error;
        ASSERT_TRUE(parseLineConfig(json, config, error)) << error;
        line = std::make_unique<MeterLine>(config);
        ASSERT_TRUE(line->start(&error)) << error;
    }

    // Runs kvelt-cli in the test's folder with COM1 on the virtual line.
    CliRun cli(const std::string& arguments) {
        std::string com1 = line ? line->slavePath() : folder / "no-line";
        std::string command = "cd '" + folder.path() + "' && KVELT_COM1='" + com1 + "' '" +
                              KVELT_BINARY_DIR + "/kvelt-cli' " + arguments + " >out.txt 2>err.txt";
        int raw = std::system(command.c_str());
        CliRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = text(folder / "out.txt");
        run.err = text(folder / "err.txt");
        return run;
    }

    static std::string text(const std::string& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};

TEST_F(CliProgram, ReadPrintsOneJsonObjectAndLeavesTheFiles) {
    startLine(OneMeter);
    std::filesystem::create_directory(folder / "data");
    CliRun run = cli("read --port COM1 --speed 9600 --modem 7 --serial 555 --depth 2 --kti 2 "
                  "--ktu 3 --no-correction --work-folder data --json");

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["result"], 0);
    EXPECT_EQ(report["resultName"], "Success");
    EXPECT_EQ(report["serial"], "555");
    EXPECT_EQ(report["softwareVersion"], "1.0.7");
    EXPECT_TRUE(std::regex_match(report["meterClock"].get<std::string>(),
                                 std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)")));
    ASSERT_EQ(report["readings"].size(), 4u);
    EXPECT_EQ(report["readings"][0], "9140.43750") << "1523.40625 kWh times KTI 2 and KTU 3";
    EXPECT_FALSE(report["protocol"].empty());
    EXPECT_EQ(report["clockDeviation"], 95);
    EXPECT_TRUE(report["daysLeft"].is_string());
    EXPECT_EQ(report["messages"], nlohmann::json::array());

    std::string exchange = report["exchangeFile"];
    std::string log = report["logFile"];
    EXPECT_TRUE(std::filesystem::path(exchange).is_absolute());
    EXPECT_TRUE(std::regex_match(std::filesystem::path(exchange).filename().string(),
                                 std::regex(R"(N555\d{6}\.[0-9A-Z]{3})")));
    EXPECT_TRUE(exists(exchange));
    EXPECT_EQ(std::filesystem::path(log).filename(), "Protocol");
    EXPECT_EQ(std::filesystem::path(log).parent_path(), std::filesystem::path(exchange).parent_path());
    EXPECT_EQ(std::filesystem::path(log).parent_path().parent_path(),
              std::filesystem::path(folder / "data"));

    // Closing as the close button does: the register is saved, and the settings were
    // saved by the read itself.
    EXPECT_EQ(readBytes(folder / "kvebaza.kvb").size(), 28u);
    EXPECT_EQ(readBytes(folder / "kvelt.ini").size(), SettingsRecord::FileSize);
}

TEST_F(CliProgram, ReadWithoutJsonPrintsTheProtocolLinesAndTheShownValues) {
    startLine(OneMeter);
    CliRun run = cli("read --port COM1 --modem 7 --serial 555 --depth 2 --clock-only --work-folder .");

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Номер счетчика: 555\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Отклонение времени: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Файл обмена: "), std::string::npos) << "a clock-only read writes none";
    EXPECT_NE(run.out.find("Протокол обмена: /"), std::string::npos) << run.out;
}

TEST_F(CliProgram, ExitStatusTellsHowTheCommandEnded) {
    startLine(OneMeter);

    CliRun noAnswer = cli("read --modem 8 --serial 555 --work-folder . --json");
    EXPECT_EQ(noAnswer.status, 1);
    EXPECT_EQ(nlohmann::json::parse(noAnswer.out)["resultName"], "NoAnswer");
    EXPECT_EQ(nlohmann::json::parse(noAnswer.out)["exchangeFile"], nullptr);

    CliRun mismatch = cli("read --modem 7 --serial 556 --work-folder .");
    EXPECT_EQ(mismatch.status, 20);
    EXPECT_NE(mismatch.err.find("kvelt: Несоответствие модемного номера и серийного."),
              std::string::npos)
        << mismatch.err;

    CliRun noModem = cli("read --serial 999");  // a meter the register does not know
    EXPECT_EQ(noModem.status, 100);
    EXPECT_EQ(noModem.err, "kvelt: Укажите модемный номер\n");

    CliRun noPort = cli("scan --port COM4 --json");
    EXPECT_EQ(noPort.status, 100);
    // The operator's message, then the cause on a line of its own.
    EXPECT_TRUE(noPort.err.starts_with("kvelt: Не открыт соmport\nkvelt: ")) << noPort.err;
    EXPECT_EQ(std::count(noPort.err.begin(), noPort.err.end(), '\n'), 2) << noPort.err;
    EXPECT_TRUE(nlohmann::json::parse(noPort.out)["messages"][0].get<std::string>().starts_with(
        "Не открыт соmport "));

    CliRun goneFolder = cli("read --modem 7 --serial 555 --work-folder gone");
    EXPECT_EQ(goneFolder.status, 100);
    EXPECT_NE(goneFolder.err.find("kvelt: Не открыт файл " + folder.path() + "/gone/P"),
              std::string::npos)
        << goneFolder.err;

    CliRun usage = cli("read --speed 4800");
    EXPECT_EQ(usage.status, 64);
    EXPECT_NE(usage.err.find("Usage:"), std::string::npos);
}

}  // namespace
}  // namespace kvelt::testing
