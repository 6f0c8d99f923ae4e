// kvelt-cli as other tools run it: its output, messages and exit statuses, against a
// virtual meter line served from the test process.

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/cp1251.h"
#include "files/file_test_support.h"
#include "app/batch_read.h"
#include "app/batch_report.h"
#include "app/cli_report.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "ui/headless_controls.h"
#include "sim/meter_config.h"
#include "sim/meter_line.h"
#include "sim/tcp_bridge.h"
#include "support/register_file.h"

namespace kvelt::test {
namespace {

// The first total, 1523.40625, is exact in a float, so the tests can expect exact products: times
// KTI 2 and KTU 3 it is 9140.4375.
constexpr std::string_view OneMeter = R"({"meters": [{
    "modem": "07", "serial": 555, "version": "V1.0.7", "clock_offset_s": -95,
    "totals": [1523.40625, 2.5, 300.125, 0.5]}]})";

// A status of -1 means that the program did not end by itself.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built program in a folder made for the one test, so settings, register and archive are
// absent until the test or a run makes them. The line is null until startLine, and tests that need
// no meter leave it so.
class CliProgram : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<MeterLine> line;

    // An ASSERT here leaves only this function, not the test that called it. A second call
    // replaces the line, whose slave path may then differ, so commands must be built after it.
    void startLine(std::string_view json) {
        LineConfig config;
        std::string error;
        ASSERT_TRUE(parseLineConfig(json, config, error)) << error;
        line = std::make_unique<MeterLine>(config);
        ASSERT_TRUE(line->start(&error)) << error;
    }

    // The shell command that runs kvelt-cli in the test's folder (or in where) with COM1 on
    // the virtual line, its output going to files of the test's folder named after tag.
    std::string cliCommand(const std::string& arguments, const std::string& tag = "",
                           const std::string& com1Path = "", const std::string& where = "") {
        // Without a line COM1 is given a path where nothing exists, so a run that opens the port
        // fails and does not reach a device of the machine.
        std::string com1 = !com1Path.empty() ? com1Path : line ? line->slavePath() : folder / "no-line";
        std::string start = where.empty() ? folder.path() : where;
        // The output files stay in the test's folder even when the program runs in another one.
        // The tag keeps the output of two programs running at once apart.
        return "cd '" + start + "' && KVELT_COM1='" + com1 + "' '" + KVELT_BINARY_DIR +
               "/kvelt-cli' " + arguments + " >'" + folder.path() + "/out" + tag + ".txt' 2>'" +
               folder.path() + "/err" + tag + ".txt'";
    }

    struct RegisterEntry {
        int32_t serial;
        std::string modem;
        float kti = 1.0f;
    };
    static void storeRegister(const std::string& file, const std::vector<RegisterEntry>& entries) {
        std::vector<MeterDescription> stored;
        for (const RegisterEntry& given : entries) {
            // Only the serial number, the modem number and KTI matter to these tests; the other
            // fields are what test::registerEntry gives.
            MeterDescription entry = test::registerEntry(given.serial, given.modem);
            entry.kti = given.kti;
            stored.push_back(entry);
        }
        writeBytes(file, test::registerFileBytes(stored));
    }

    // The JSON lines of read-all, each parsed.
    static std::vector<nlohmann::json> jsonLines(const std::string& out) {
        // A line that is no JSON makes parse throw, which fails the test. The summary of read-all
        // is a line too, so a run over n meters without retries gives n + 1.
        std::vector<nlohmann::json> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // Waits for the program to end. Each run writes over the same two files, so they are read into
    // the result before the next can start.
    CliRun cli(const std::string& arguments, const std::string& where = {}) {
        int raw = std::system(cliCommand(arguments, "", "", where).c_str());
        CliRun run;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = readText(folder / "out.txt");
        run.err = readText(folder / "err.txt");
        return run;
    }

};

TEST_F(CliProgram, ReadPrintsOneJsonObjectAndLeavesTheFiles) {
    startLine(OneMeter);
    std::filesystem::create_directory(folder / "data");
    CliRun run = cli("read --port COM1 --speed 9600 --modem 7 --serial 555 --depth 2 --kti 2 "
                  "--ktu 3 --no-correction --work-folder data --json");

    ASSERT_EQ(run.status, 0) << run.err;
    // A read that went well says nothing on standard error, so a script may take text there as a
    // sign of trouble.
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
    // The sign is the opposite of the line's clock_offset_s: -95 there gives 95 here, and in the
    // read-all test 40 gives -40.
    EXPECT_EQ(report["clockDeviation"], 95);
    // Text in the report of read, while the lines of read-all give the same key as a number.
    EXPECT_TRUE(report["daysLeft"].is_string());
    EXPECT_EQ(report["messages"], nlohmann::json::array());

    // Both files lie in a day folder under the work folder, so the parent of the parent is the
    // folder given as --work-folder. The paths are absolute although "data" was relative.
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

TEST_F(CliProgram, AWorkFolderIsMadeOrRefusedByTheNameTypedBeforeAnythingIsRead) {
    startLine(OneMeter);
    const std::string read = "read --modem 7 --serial 555 --depth 1 --no-correction --json --work-folder ";
    // Neither "new" nor "deep" exists yet, so the whole path has to be made, not just its last
    // part.
    CliRun made = cli(read + "new/deep");
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::path exchange = std::string(nlohmann::json::parse(made.out)["exchangeFile"]);
    EXPECT_EQ(exchange.parent_path().parent_path(), std::filesystem::path(folder / "new/deep"));

    writeBytes(folder / "plain", {1});
    const std::string longName(80, 'x');
    // Three kinds of refusal: characters the code page lacks, a plain file in the folder's place,
    // and a name of 80 characters, refused for its absolute path. Each text is the start of the
    // message, and the name in it is the one typed.
    const std::pair<std::string, std::string> refused[] = {
        {"nc/日本", "kvelt-cli: --work-folder 'nc/日本': its name has characters code page 1251 cannot hold\n"},
        {"plain", "kvelt-cli: --work-folder 'plain' cannot be made: "},
        {longName, "kvelt-cli: --work-folder '" + longName + "': as an absolute path ("},
    };
    for (const auto& [typed, message] : refused) {
        CliRun run = cli(read + "'" + typed + "'");
        // 100 and not 64, because the words are well formed and the folder is what cannot be used.
        EXPECT_EQ(run.status, 100) << typed;
        EXPECT_TRUE(run.err.starts_with(message)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Nothing was made for a refused name, and the read before stays the work folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "nc"));
    EXPECT_FALSE(std::filesystem::exists(folder / longName));
    std::vector<uint8_t> stored = readBytes(folder / "kvelt.ini");
    // Must hold before the copy below, as a longer file would run over the end of the fixed array.
    ASSERT_EQ(stored.size(), SettingsRecord::FileSize);
    uint8_t bytes[SettingsRecord::FileSize];
    std::copy(stored.begin(), stored.end(), bytes);
    // Still the folder of the one read that worked, so a refused name is not stored in the
    // settings.
    EXPECT_EQ(workFolderText(decodeSettings(bytes)), folder / "new/deep");
}

TEST_F(CliProgram, ReadAndScanInAFolderWithACyrillicNameWithABlank) {
    startLine(OneMeter);
    // The blank and the Cyrillic letters go through the shell's quotes, the program's "." and the
    // paths it reports.
    std::string meters = folder / "Счётчики ТП-1";
    std::filesystem::create_directory(meters);
    CliRun read = cli("read --modem 7 --serial 555 --depth 2 --no-correction --work-folder . --json",
                      meters);
    ASSERT_EQ(read.status, 0) << read.err;
    nlohmann::json report = nlohmann::json::parse(read.out);
    std::filesystem::path log = report["logFile"].get<std::string>();
    EXPECT_EQ(log.parent_path().parent_path(), std::filesystem::path(meters));
    EXPECT_TRUE(exists(report["exchangeFile"].get<std::string>()));

    // kvelt.ini keeps the folder in code page 1251, as the window's own files always had it.
    std::vector<uint8_t> settings = readBytes(meters + "/kvelt.ini");
    ASSERT_EQ(settings.size(), SettingsRecord::FileSize);
    // The folder starts at byte 32 of the record and ends at the first zero byte, where this
    // constructor stops.
    std::string stored(reinterpret_cast<const char*>(settings.data()) + 32);
    EXPECT_EQ(stored, utf8ToCp1251(meters));

    // The scan started there takes the register the read saved there: filled up to 3000
    // entries, it stops at the first meter it does not know (a short scan).
    std::vector<uint8_t> full = readBytes(meters + "/kvebaza.kvb");
    ASSERT_EQ(full.size(), MeterDescription::FileSize);
    // Starts with the one entry of the read and adds 2999 more, with serials 10000 to 12998, which
    // are neither 555 nor 999.
    for (int32_t serial = 10000; full.size() < 3000 * MeterDescription::FileSize; ++serial) {
        MeterDescription filler;
        filler.serialNumber = serial;
        uint8_t bytes[MeterDescription::FileSize];
        encodeMeterDescription(filler, bytes);
        full.insert(full.end(), bytes, bytes + sizeof bytes);
    }
    writeBytes(meters + "/kvebaza.kvb", full);
    // The new line has 555, which the full register knows, and 999, which would be entry 3001. The
    // scan must therefore list 555 and then give the message about the limit.
    startLine(R"({"meters": [{"modem": "01", "serial": 555}, {"modem": "02", "serial": 999}]})");
    CliRun scan = cli("scan --json", meters);
    nlohmann::json found = nlohmann::json::parse(scan.out);
    std::vector<std::string> serials = found["serials"];
    EXPECT_NE(std::find(serials.begin(), serials.end(), "555"), serials.end()) << scan.err;
    EXPECT_EQ(found["messages"], nlohmann::json::array({"Превышено максимальное число приборов (3000)"}));
}

TEST_F(CliProgram, ReadWithoutAWorkFolderLeavesTheFilesBesideKveltIni) {
    startLine(OneMeter);
    CliRun read = cli("read --modem 7 --serial 555 --depth 2 --no-correction --json");
    ASSERT_EQ(read.status, 0) << read.err;
    std::filesystem::path log = nlohmann::json::parse(read.out)["logFile"].get<std::string>();
    // With no --work-folder, the folder the program runs in takes its place, and the day folder is
    // made there.
    EXPECT_EQ(log.parent_path().parent_path(), std::filesystem::path(folder.path()));
    EXPECT_TRUE(exists(folder / "kvelt.ini"));
}

TEST_F(CliProgram, ReadWithoutJsonPrintsTheProtocolLinesAndTheShownValues) {
    startLine(OneMeter);
    CliRun run = cli("read --port COM1 --modem 7 --serial 555 --depth 2 --clock-only --work-folder .");

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Номер счетчика: 555\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Отклонение времени: "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Файл обмена: "), std::string::npos) << "a clock-only read writes none";
    // The slash shows that the path is printed as an absolute one, although the work folder was
    // given as ".".
    EXPECT_NE(run.out.find("Протокол обмена: /"), std::string::npos) << run.out;
}

// A read over the virtual line's serial server, the sign-on spoiled by a fault of the line:
// a server that closes the connection under the read is named on standard error, in the
// JSON and in the protocol lines after the poll's result; a meter that does not answer is not.
TEST_F(CliProgram, ReadNamesAServerThatClosedTheConnection) {
    // kind is the fault the line plays at the sign-on; closed says whether the run must then name
    // a closed connection.
    struct Case {
        const char* kind;
        bool closed;
    };
    for (const Case& c : {Case{"hang_up", true}, Case{"silence", false}}) {
        SCOPED_TRACE(c.kind);
        startLine(std::string(R"({"meters": [{"modem": "07", "serial": 555, "faults": [
            {"request": "signon", "kind": ")") + c.kind + R"("}]}]})");
        // Lives for one round of the loop, so it is gone before the next startLine destroys the
        // line whose slave path and descriptor it was given.
        TcpBridge server(line->slavePath(), TcpBridge::Options{.hangUpFd = line->hangUpFd()});
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;

        CliRun run = cli("read --port tcp:127.0.0.1:" + std::to_string(server.port()) +
                         " --modem 7 --serial 555 --work-folder . --json");
        // Status and result name are the same for both faults, so linkCause is what tells a lost
        // server from a silent meter.
        EXPECT_EQ(run.status, 1) << run.err;
        nlohmann::json report = nlohmann::json::parse(run.out);
        EXPECT_EQ(report["resultName"], "NoAnswer");
        EXPECT_EQ(report["linkCause"], c.closed ? nlohmann::json("ServerClosed") : nlohmann::json(nullptr));
        std::vector<std::string> protocol = report["protocol"];
        ASSERT_FALSE(protocol.empty());
        EXPECT_EQ(protocol.back(), c.closed ? "соединение с сервером порта закрыто"
                                            : " Счетчик с указанным модемным номером не отвечает ");
        // Comparing the two truth values checks both ways: the line must be there after hang_up
        // and must be absent after silence.
        EXPECT_EQ(run.err.find("kvelt-cli: соединение с сервером порта закрыто\n") != std::string::npos, c.closed)
            << run.err;
    }
}

TEST_F(CliProgram, ExitStatusTellsHowTheCommandEnded) {
    startLine(OneMeter);

    // No meter on the line has modem number 8. The report is still printed in full, with null for
    // the exchange file that was never made.
    CliRun noAnswer = cli("read --modem 8 --serial 555 --work-folder . --json");
    EXPECT_EQ(noAnswer.status, 1);
    EXPECT_EQ(nlohmann::json::parse(noAnswer.out)["resultName"], "NoAnswer");
    EXPECT_EQ(nlohmann::json::parse(noAnswer.out)["exchangeFile"], nullptr);

    CliRun mismatch = cli("read --modem 7 --serial 556 --work-folder .");
    // The meter that answers on modem 7 is 555, not 556. 1 and 20 tell how the poll ended, 100
    // that the command was stopped for another reason, and 64 that its words were refused.
    EXPECT_EQ(mismatch.status, 20);
    EXPECT_NE(mismatch.err.find("kvelt-cli: Несоответствие модемного номера и серийного."),
              std::string::npos)
        << mismatch.err;

    // Without --modem the number has to come from the register, which has no entry for 999, so the
    // read stops before the line is used.
    CliRun noModem = cli("read --serial 999");  // a meter the register does not know
    EXPECT_EQ(noModem.status, 100);
    EXPECT_EQ(noModem.err, "kvelt-cli: Укажите модемный номер\n");

    CliRun noPort = cli("scan --port COM4 --json");
    EXPECT_EQ(noPort.status, 100);
    // The operator's message, then the cause on a line of its own.
    EXPECT_TRUE(noPort.err.starts_with("kvelt-cli: Не открыт соmport\nkvelt-cli: ")) << noPort.err;
    EXPECT_EQ(std::count(noPort.err.begin(), noPort.err.end(), '\n'), 2) << noPort.err;
    // Standard error splits message and cause into two lines, while JSON keeps them in one string,
    // hence the blank after the message here.
    EXPECT_TRUE(nlohmann::json::parse(noPort.out)["messages"][0].get<std::string>().starts_with(
        "Не открыт соmport "));

    writeBytes(folder / "plain", {1});
    // "plain" is a file, so no folder can be made beneath it.
    CliRun unmadeFolder = cli("read --modem 7 --serial 555 --work-folder plain/sub");
    EXPECT_EQ(unmadeFolder.status, 100);
    EXPECT_TRUE(unmadeFolder.err.starts_with("kvelt-cli: --work-folder 'plain/sub' cannot be made: "))
        << unmadeFolder.err;

    CliRun usage = cli("read --speed 4800");
    EXPECT_EQ(usage.status, 64);
    EXPECT_EQ(usage.err, "kvelt-cli: --speed must be one of 9600, 19200, 115200, not '4800'; see kvelt-cli --help\n");
}

TEST_F(CliProgram, UsageErrorsAreOneLineThatNamesTheProblemAndExit64BeforeTheLineIsOpened) {
    // No line is started here, so COM1 leads nowhere. A run that went on to open the port would
    // not end with 64.
    const std::pair<std::string, std::string> cases[] = {
        {"", "no command given"},
        {"poll", "unknown command 'poll'"},
        {"read --colour", "unknown option '--colour' for read"},
        {"read --depth 100", "--depth must be a whole number of days from 1 to 45, not '100'"},
        {"read-all --min 1", "--min must be a whole number of seconds from 2 to 5, not '1'"},
        {"read --max 5000", "--max must be a whole number of seconds from 0 to 1200, not '5000'"},
        {"scan --speed 4800", "--speed must be one of 9600, 19200, 115200"},
        {"read --port tcp:127.0.0.1", "a serial server is written tcp:HOST:PORT"},
        {"scan --port tcp:127.0.0.1:65536", "the TCP port must be a number from 1 to 65535"},
        {"read --port tcp:127.0.0.1:0", "the TCP port must be a number from 1 to 65535"},
    };
    for (const auto& [arguments, problem] : cases) {
        CliRun run = cli(arguments);
        EXPECT_EQ(run.status, 64) << arguments;
        EXPECT_TRUE(run.err.starts_with("kvelt-cli: ")) << run.err;
        EXPECT_NE(run.err.find(problem), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.ends_with("; see kvelt-cli --help\n")) << run.err;
        // Exactly one newline: a script that logs standard error gets one whole message, with the
        // pointer to --help at its end.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // Nothing was begun: no settings, no protocol folder.
    EXPECT_FALSE(std::filesystem::exists(folder / "kvelt.ini"));
}

TEST_F(CliProgram, OptionsMayStandBeforeTheCommand) {
    // --folder is the folder to work in, and it is made when it does not exist. The register there
    // is empty, and the output must be JSON all the same.
    CliRun run = cli("--folder made --json register");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(folder / "made"));
    EXPECT_NO_THROW(static_cast<void>(nlohmann::json::parse(run.out))) << run.out;
}

TEST_F(CliProgram, ViewRewriteAndRegisterWorkThroughTheWindowsHandlers) {
    startLine(OneMeter);
    std::filesystem::create_directory(folder / "data");
    CliRun read = cli("read --modem 7 --serial 555 --depth 1 --kti 2 --ktu 3 --no-correction "
                      "--work-folder data --json");
    ASSERT_EQ(read.status, 0) << read.err;
    std::string exchange = nlohmann::json::parse(read.out)["exchangeFile"];

    // The tests below lean on the ratios the read stored in the file, KTI 2 and KTU 3, because
    // view is given none of its own.
    CliRun view = cli("view '" + exchange + "' --json");
    ASSERT_EQ(view.status, 0) << view.err;
    nlohmann::json shown = nlohmann::json::parse(view.out);
    EXPECT_EQ(shown["serial"], "555");
    EXPECT_TRUE(std::regex_match(shown["headerTime"].get<std::string>(),
                                 std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(shown["kti"], "2.000");
    EXPECT_EQ(shown["ktu"], "3.000");
    EXPECT_EQ(shown["mk"], "1");
    EXPECT_EQ(shown["readings"][0], "9140.43750");

    // --no-ratios changes the readings alone: 1523.40625 is shown as stored, while KTI and KTU are
    // still printed as the file has them.
    CliRun plain = cli("view '" + exchange + "' --no-ratios");
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.out.find("Номер счетчика: 555\nТекущее время счетчика: "), std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("\nKTI: 2.000\nKTU: 3.000\nMK: 1\nАкт.энергия потр.: 1523.40625\n"),
              std::string::npos)
        << plain.out;

    // Kept to show below which bytes the rewrite touches.
    std::vector<uint8_t> before = readBytes(exchange);
    // The readings must now show 1523.40625 * 40 * 100 = 6093625. MK is not a factor, or it would
    // be twice that. The pattern allows an error in the fourth decimal, as the product need not
    // come out exact.
    CliRun rewrite = cli("rewrite '" + exchange + "' --kti 40 --ktu 100 --mk 2");
    ASSERT_EQ(rewrite.status, 0) << rewrite.err;
    // What was written: the new ratios as the view shows them, the readings times them.
    EXPECT_TRUE(std::regex_search(rewrite.out, std::regex("\nKTI: 40\\.000\nKTU: 100\\.000\nMK: 2\n"
                                                          "Акт.энергия потр.: 609362(4\\.9999\\d|5\\.0000\\d)\n")))
        << rewrite.out;
    std::vector<uint8_t> after = readBytes(exchange);
    ASSERT_EQ(after.size(), before.size());
    float kti = 0;
    // KTI is the float at byte 16. It is copied out because a byte buffer may not be read through
    // a float pointer.
    std::memcpy(&kti, after.data() + 16, sizeof kti);
    EXPECT_EQ(kti, 40.0f);
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Bytes 12 to 23 are the part a rewrite may change, KTI among them. The size and every
        // byte outside must stay as the read left them, readings and profile included.
        if (i < 12 || i >= 24) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    }
    nlohmann::json again = nlohmann::json::parse(cli("view '" + exchange + "' --json").out);
    EXPECT_EQ(again["kti"], "40.000");
    EXPECT_EQ(again["ktu"], "100.000");
    EXPECT_EQ(again["mk"], "2");
    EXPECT_NEAR(std::stod(again["readings"][0].get<std::string>()), 1523.40625 * 4000, 0.001);

    // The words are fine and the file is not there, so the status is 100 and not 64.
    CliRun missing = cli("view nothing-here");
    EXPECT_EQ(missing.status, 100);
    EXPECT_NE(missing.err.find("kvelt-cli: "), std::string::npos);

    // Still 2.000 and 3.000, the ratios of the read: rewrite changes the exchange file, not the
    // register. The columns are serial, modem, KTI, KTU, MK, time of the last read and clock
    // deviation, parted by tabs.
    CliRun listed = cli("register");
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(std::regex_match(listed.out,
                                 std::regex("555\t7\t2\\.000\t3\\.000\t1\t\\d{4}\\.\\d\\d\\.\\d\\d "
                                            "\\d\\d:\\d\\d:\\d\\d\t95\n")))
        << listed.out;
    nlohmann::json entries = nlohmann::json::parse(cli("register --json").out);
    ASSERT_EQ(entries.size(), 1u);
    // Serial, KTI and deviation are numbers in JSON, but the modem number is text.
    EXPECT_EQ(entries[0]["serial"], 555);
    EXPECT_EQ(entries[0]["modem"], "7");
    EXPECT_EQ(entries[0]["kti"], 2.0);
    EXPECT_EQ(entries[0]["clockDeviation"], 95);
    EXPECT_GT(entries[0]["lastReadTime"].get<int>(), 0);
}

TEST_F(CliProgram, WorkDoneButRegisterNotSavedExits102NamingTheFile) {
    startLine(OneMeter);
    std::filesystem::create_directory(folder / "kvebaza.kvb");  // nothing can be renamed over it
    CliRun run = cli("read --modem 7 --serial 555 --depth 1 --no-correction --work-folder . --json");
    // 102 sets this apart from a failed read: the meter was read and the exchange file is named
    // below, only the register could not be stored.
    EXPECT_EQ(run.status, 102) << run.err;
    EXPECT_NE(run.err.find("kvelt-cli: not saved: " + folder.path() + "/kvebaza.kvb\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(nlohmann::json::parse(run.out)["exchangeFile"], nullptr);

    // The folder still blocks the register, yet the status is 64, so the words are checked before
    // anything is done.
    CliRun usage = cli("read --modem 7 --kti nan");
    EXPECT_EQ(usage.status, 64);
    EXPECT_NE(usage.err.find("--kti must be a finite number above zero"), std::string::npos);
}

// Another program holds kvelt.ini (its lock file) for the whole command: saves that cannot
// be made give 102 naming the file; stored settings that cannot be read are not run on.
TEST_F(CliProgram, SettingsHeldByAnotherProgramAreReportedAndNeverOverwritten) {
    startLine(OneMeter);
    // The test holds the lock through this descriptor until the close at the end. O_CLOEXEC keeps
    // it from the programs started below, so the lock belongs to the test process alone.
    int holder = ::open((folder / ".kvelt.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes a lock that is already taken fail the test at once, where a plain LOCK_EX
    // would wait.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // There is no kvelt.ini yet, so nothing is lost by running on. The read is done and its file
    // named, and just the save of the settings fails.
    CliRun unsaved = cli("read --modem 7 --serial 555 --depth 1 --min 3 --work-folder . --json");
    EXPECT_EQ(unsaved.status, 102) << unsaved.err;
    EXPECT_NE(unsaved.err.find("kvelt-cli: Не открыт kvelt.ini\n"), std::string::npos) << unsaved.err;
    EXPECT_NE(unsaved.err.find("kvelt-cli: not saved: " + folder.path() + "/kvelt.ini\n"),
              std::string::npos)
        << unsaved.err;
    EXPECT_NE(nlohmann::json::parse(unsaved.out)["exchangeFile"], nullptr);
    // A save that could not get the lock must not leave a new file behind either.
    EXPECT_FALSE(exists(folder / "kvelt.ini"));

    SettingsRecord stored;
    stored.depthDays = 7;
    uint8_t bytes[SettingsRecord::FileSize];
    encodeSettings(stored, bytes);
    std::vector<uint8_t> image(bytes, bytes + sizeof bytes);
    // flock binds only programs that ask for the lock, so the test can write the file while it
    // holds it.
    writeBytes(folder / "kvelt.ini", image);
    // Now stored settings exist and cannot be read. Going on would mean running on defaults and
    // perhaps saving them over the depth of 7, so nothing is done.
    CliRun unread = cli("read --modem 7 --serial 555 --work-folder . --json");
    EXPECT_EQ(unread.status, 102) << unread.err;
    EXPECT_NE(unread.err.find("kvelt-cli: not read, nothing done: " + folder.path() + "/kvelt.ini\n"),
              std::string::npos)
        << unread.err;
    // Byte for byte what the test wrote.
    EXPECT_EQ(readBytes(folder / "kvelt.ini"), image);
    ::close(holder);
}

// Two programs in one folder, each reading a meter on a line of its own; the first on a
// paced line whose meter answers slowly, so the second loads, reads and saves while the first
// polls.
TEST_F(CliProgram, TwoProgramsInOneFolderKeepBothMeters) {
    startLine(R"({"pace": true, "turnaround_ms": 400,
                 "meters": [{"modem": "03", "serial": 1234, "clock_offset_s": 30}]})");
    LineConfig fastConfig;
    std::string error;
    ASSERT_TRUE(parseLineConfig(OneMeter, fastConfig, error)) << error;
    // A line of its own beside the fixture's, so the two programs share the folder and its files
    // but not a port.
    MeterLine fast(fastConfig);
    ASSERT_TRUE(fast.start(&error)) << error;

    // A clock-only read on the slow line. The tag "-first" keeps its output from being overwritten
    // by the second program's.
    std::string first = cliCommand("read --modem 3 --serial 1234 --clock-only --work-folder .",
                                   "-first");
    // The ampersand puts the group in the background, so std::system returns at once. The cd
    // within the group also holds for the echo, which puts first.status in the test's folder, and
    // only after the program has ended.
    ASSERT_EQ(std::system(("(" + first + "; echo $? > first.status) &").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the first has loaded
    CliRun second;
    // Runs in the foreground with COM1 on the fast line, so it has loaded, read and saved when
    // this returns.
    int raw = std::system(cliCommand("read --modem 7 --serial 555 --depth 1 --no-correction "
                                     "--work-folder .", "", fast.slavePath())
                              .c_str());
    second.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    EXPECT_EQ(second.status, 0) << readText(folder / "err.txt");
    // If the first had ended already, the two would not have overlapped and the rest would prove
    // nothing.
    EXPECT_FALSE(exists(folder / "first.status")) << "the first program was still polling";

    // Waits for at most 600 * 100 ms, a minute. It looks for text and not for the file, because
    // the shell creates the file before echo fills it.
    for (int waited = 0; waited < 600 && readText(folder / "first.status").empty(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(readText(folder / "first.status"), "0\n") << readText(folder / "err-first.txt");

    nlohmann::json entries = nlohmann::json::parse(cli("register --json").out);
    // The first program loaded the register before 555 was in it and saved after the second. Both
    // entries are there only if its save keeps what another program has added.
    ASSERT_EQ(entries.size(), 2u) << entries.dump();
    EXPECT_EQ(entries[0]["serial"], 555);
    EXPECT_EQ(entries[1]["serial"], 1234);
}

// Four meters in the register, one of which never answers: every meter that answers leaves
// what a single read leaves, the silent one is read again at the end, and the run says so.
TEST_F(CliProgram, ReadAllReadsEveryRegisterMeterAndRetriesTheOneThatFailed) {
    startLine(R"({"meters": [
        {"modem": "03", "serial": 1234, "clock_offset_s": -95},
        {"modem": "12", "serial": 555, "clock_offset_s": 40},
        {"modem": "05", "serial": 4321, "faults": [{"request": "any", "kind": "silence"}]},
        {"modem": "27", "serial": 7890}]})");
    // The register has modem numbers without the leading zero the line uses: "3" here is "03"
    // there. The entry of 555 has a KTI of its own, which the batch has to read with.
    storeRegister(folder / "kvebaza.kvb", {{1234, "3"}, {555, "12", 2.0f}, {4321, "5"}, {7890, "27"}});

    CliRun run = cli("read-all --depth 1 --no-correction --work-folder . --json");
    // 101 says that the batch ran to its end but not every meter was read.
    EXPECT_EQ(run.status, 101) << run.err;

    std::vector<nlohmann::json> lines = jsonLines(run.out);
    // Four first attempts, one retry and the summary.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    // Register order first, then the failed meter once more, so one silent meter does not hold up
    // those after it.
    const int32_t order[] = {1234, 555, 4321, 7890, 4321};
    for (std::size_t i = 0; i < 5; ++i) {
        const nlohmann::json& meter = lines[i];
        EXPECT_EQ(meter["serial"], order[i]) << meter.dump();
        EXPECT_EQ(meter["attempt"], i == 4 ? 2 : 1);
        if (order[i] == 4321) {
            EXPECT_EQ(meter["modem"], "5");
            EXPECT_EQ(meter["succeeded"], false);
            EXPECT_EQ(meter["resultName"], "NoAnswer");
            EXPECT_EQ(meter["status"], 1);
            EXPECT_EQ(meter["exchangeFile"], nullptr);
            continue;
        }
        EXPECT_EQ(meter["succeeded"], true) << meter.dump();
        EXPECT_EQ(meter["daysLeft"], 0);
        // A depth of 1 counts the days before today, and today is read as well, so two days.
        EXPECT_EQ(meter["daysRead"], 2) << "yesterday and today";
        std::filesystem::path exchange = meter["exchangeFile"].get<std::string>();
        EXPECT_TRUE(std::regex_match(exchange.filename().string(),
                                     std::regex("N" + std::to_string(order[i]) +
                                                R"(\d{6}\.[0-9A-Z]{3})")));
        EXPECT_TRUE(exists(exchange));
        std::filesystem::path log = meter["logFile"].get<std::string>();
        EXPECT_EQ(log.filename(), "Protocol");
        EXPECT_EQ(log.parent_path(), exchange.parent_path());
        EXPECT_EQ(log.parent_path().parent_path(), std::filesystem::path(folder.path()));
    }
    // A number in every JSON output, as in read's and the collection file's; none without a read.
    EXPECT_EQ(lines[0]["clockDeviation"], 95);
    // Goes over the retry too: a failed read has null and not 0, which would look like a clock
    // that is exactly right.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(lines[i]["succeeded"] ? lines[i]["clockDeviation"].is_number_integer()
                                          : lines[i]["clockDeviation"].is_null())
            << lines[i].dump();
    EXPECT_EQ(lines[1]["modem"], "12");
    // 4321 failed twice and is listed once. Here "succeeded" is a count, while in a meter's line
    // it is true or false.
    EXPECT_EQ(lines[5], nlohmann::json::parse(R"({"summary": true, "meters": 4, "succeeded": 3,
                                                  "failed": [4321], "status": 101})"));

    // The register took each read as a single read updates it; the silent meter stays unread.
    nlohmann::json entries = nlohmann::json::parse(cli("register --json").out);
    ASSERT_EQ(entries.size(), 4u);
    for (const nlohmann::json& entry : entries) {
        // 0 stands for a meter never read, so a failed attempt must not set the time.
        if (entry["serial"] == 4321) EXPECT_EQ(entry["lastReadTime"], 0);
        else EXPECT_GT(entry["lastReadTime"].get<int>(), 0) << entry.dump();
    }
    EXPECT_EQ(entries[1]["kti"], 2.0) << "the entry's KTI was read with, and kept";

    // Only the meters named, and no retry: the table names the meter that failed. The meter
    // read today reads from today's date, not the depth of 5 given.
    CliRun table = cli("read-all --serials 4321,555 --retries 0 --since-last --depth 5 "
                       "--no-correction --work-folder .");
    EXPECT_EQ(table.status, 101) << table.err;
    std::istringstream rows(table.out);
    std::string heading, first, second, extra;
    std::getline(rows, heading);
    std::getline(rows, first);
    std::getline(rows, second);
    // No third row: one for each meter named, none for the two left out and none for a retry.
    EXPECT_FALSE(std::getline(rows, extra)) << table.out;
    EXPECT_EQ(heading, "serial\tmodem\tresult\tdays read\tdays left\tclock deviation\texchange file\t"
                       "blank intervals");
    // A meter that was not read has a dash in each column a read would fill. It stands before 555,
    // though the register has it after.
    EXPECT_EQ(first, "4321\t5\tNoAnswer\t-\t-\t-\t-\t-");
    // Two days read, as with a depth of 1, so --since-last overrides the depth of 5. The deviation
    // is -40 for a clock_offset_s of 40.
    EXPECT_TRUE(second.starts_with("555\t12\tSuccess\t2\t0\t-40\t" + folder.path() + "/"))
        << second;
    EXPECT_TRUE(second.ends_with("\t0")) << "no blank interval up to the read: " << second;
    // kvelt.ini keeps the depth given, not the days since the last meter's last read.
    std::vector<uint8_t> ini = readBytes(folder / "kvelt.ini");
    ASSERT_EQ(ini.size(), SettingsRecord::FileSize);
    uint8_t image[SettingsRecord::FileSize];
    std::copy(ini.begin(), ini.end(), image);
    // The depth used for 555 came from its last read and was for that meter only, so it must not
    // end up as the stored setting.
    EXPECT_EQ(decodeSettings(image).depthDays, 5);

    CliRun unknown = cli("read-all --serials 99 --json");
    // None of the meters asked for could be tried, which gives 100 rather than the 101 of a batch
    // where some failed.
    EXPECT_EQ(unknown.status, 100) << unknown.err;
    // Just the first line is parsed, as the output as a whole is several JSON values.
    EXPECT_EQ(nlohmann::json::parse(unknown.out.substr(0, unknown.out.find('\n')))["resultName"],
              "NotInRegister");
}

// A meter whose read stopped before the line (its entry has no modem number) wrote no log:
// its line must not name the log of the meter read before it.
TEST_F(CliProgram, ReadAllGivesAMeterThatNeverStartedNoLogFile) {
    startLine(R"({"meters": [{"modem": "03", "serial": 1234}]})");
    // 999 comes second, so a log path left over from 1234 would show in its line.
    storeRegister(folder / "kvebaza.kvb", {{1234, "3"}, {999, ""}});

    CliRun run = cli("read-all --retries 0 --depth 1 --no-correction --work-folder . --json");
    std::vector<nlohmann::json> lines = jsonLines(run.out);
    // Two meters, the second one stopped, and the summary.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_TRUE(lines[0]["logFile"].is_string()) << lines[0].dump();
    EXPECT_EQ(lines[1]["serial"], 999);
    EXPECT_EQ(lines[1]["resultName"], "Stopped");
    EXPECT_EQ(lines[1]["messages"], nlohmann::json::array({"Укажите модемный номер"}));
    // null, as no log was written for 999; the log of 1234 in the same folder must not be shown
    // here.
    EXPECT_EQ(lines[1]["logFile"], nullptr);
    EXPECT_EQ(lines[1]["exchangeFile"], nullptr);
}

// Each read-all adds its run to the day's collection.json; collection prints the day's runs,
// the meters that failed first, or the file's JSON; a day without runs is said to have none.
TEST_F(CliProgram, ReadAllKeepsTheDaysRunsInCollectionJsonAndCollectionShowsThemFailuresFirst) {
    startLine(R"({"meters": [{"modem": "03", "serial": 1234},
        {"modem": "05", "serial": 4321, "faults": [{"request": "any", "kind": "silence"}]}]})");
    storeRegister(folder / "kvebaza.kvb", {{1234, "3"}, {4321, "5"}});

    CliRun first = cli("read-all --retries 0 --depth 1 --no-correction --work-folder . --json");
    EXPECT_EQ(first.status, 101) << first.err;
    CliRun second = cli("read-all --serials 1234 --depth 1 --no-correction --work-folder .");
    // Only the meter that answers was asked for, so this run ends with 0 although the run before
    // it ended with 101.
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");

    // The day folder is found by the file in it. There must be exactly one, shared by both runs.
    std::vector<std::string> days;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (std::filesystem::exists(entry.path() / "collection.json")) days.push_back(entry.path().filename());
    ASSERT_EQ(days.size(), 1u);
    nlohmann::json file = nlohmann::json::parse(readText(folder / days[0] + "/collection.json"));
    // The second run is added after the first and does not replace it.
    ASSERT_EQ(file["runs"].size(), 2u) << file.dump();
    const nlohmann::json& run = file["runs"][0];
    EXPECT_LE(run["start"].get<std::string>(), run["end"].get<std::string>());
    // Counts of meters: one read, one failed, in the order of the register.
    EXPECT_EQ(run["read"], 1);
    EXPECT_EQ(run["failed"], 1);
    ASSERT_EQ(run["meters"].size(), 2u);
    const nlohmann::json& read = run["meters"][0];
    EXPECT_EQ(read["result"], "Success");
    EXPECT_EQ(read["daysRead"], 2);
    EXPECT_EQ(read["blankIntervals"], 0);
    EXPECT_TRUE(read["clockDeviation"].is_number_integer()) << read.dump();
    // The exchange file the JSON line of the run named, in the same day folder.
    EXPECT_EQ(read["exchangeFile"], jsonLines(first.out)[0]["exchangeFile"]);
    EXPECT_EQ(std::filesystem::path(read["exchangeFile"].get<std::string>()).parent_path().filename(), days[0]);
    EXPECT_EQ(run["meters"][1]["result"], "NoAnswer");
    EXPECT_EQ(file["runs"][1]["meters"].size(), 1u);

    CliRun json = cli("collection --json");
    EXPECT_EQ(json.status, 0) << json.err;
    // Compared as parsed values, so the layout of the text does not matter. With no day given, the
    // command shows today's.
    EXPECT_EQ(nlohmann::json::parse(json.out), file);

    // The day as YYYY-MM-DD: the table, the failed meter before the two reads.
    std::string date = days[0].substr(1, 4) + "-" + days[0].substr(5, 2) + "-" + days[0].substr(7, 2);
    CliRun table = cli("collection " + date);
    EXPECT_EQ(table.status, 0) << table.err;
    std::istringstream rows(table.out);
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);) lines.push_back(row);
    // A heading, two meters of the first run and one of the second. The failure was second in its
    // run and comes out on top.
    ASSERT_EQ(lines.size(), 4u) << table.out;
    EXPECT_TRUE(lines[0].starts_with("run start\tserial\t")) << lines[0];
    EXPECT_NE(lines[1].find("\t4321\t5\tNoAnswer\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\t1234\t3\tSuccess\t"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\t1234\t3\tSuccess\t"), std::string::npos) << lines[3];

    // A real date without a collection is 100 and names the file looked for. A day not in the
    // calendar, a wrong form or a second date is a usage error, 64.
    CliRun none = cli("collection 2001-02-03");
    EXPECT_EQ(none.status, 100);
    EXPECT_NE(none.err.find("P20010203/collection.json"), std::string::npos) << none.err;
    for (const char* wrong : {"2001-02-30", "20011", "yesterday", "2001-02-03 2001-02-04"})
        EXPECT_EQ(cli(std::string("collection ") + wrong).status, 64) << wrong;
}

// Paths stay in the file system's encoding and kvelt-ports.conf is taken as it is; JSON gives
// U+FFFD for each byte that is no UTF-8. In a folder named in code page 1251 ("Об"), read-all
// reads every meter and saves the register, and read names its files.
TEST_F(CliProgram, JsonOfReadAndReadAllInAFolderNamedInCodePage1251) {
    startLine(R"({"meters": [{"modem": "03", "serial": 1234}, {"modem": "12", "serial": 555}]})");
    // These two bytes are no UTF-8: CE announces a second byte, and E1 cannot be one. Each is
    // therefore replaced on its own, which gives the two U+FFFD below.
    const std::string where = folder / "obj\xCE\xE1";
    const std::string shownWhere = folder / "obj\uFFFD\uFFFD";
    std::filesystem::create_directory(where);
    storeRegister(where + "/kvebaza.kvb", {{1234, "3"}, {555, "12"}});

    // Started in that folder and given no --work-folder, so its raw name goes into every path the
    // program makes and prints.
    CliRun batch = cli("read-all --depth 1 --no-correction --json", where);
    EXPECT_EQ(batch.status, 0) << batch.err;
    std::vector<nlohmann::json> lines = jsonLines(batch.out);
    ASSERT_EQ(lines.size(), 3u) << batch.out;
    EXPECT_TRUE(lines[0]["exchangeFile"].get<std::string>().starts_with(shownWhere + "/P")) << lines[0].dump();
    EXPECT_EQ(lines[1]["succeeded"], true);
    // The count in the summary, not the flag of a meter.
    EXPECT_EQ(lines[2]["succeeded"], 2) << "the summary: both meters read";
    // Shows that the register in this folder was found and saved under its real name; only the
    // JSON has the replaced one.
    for (const nlohmann::json& entry : nlohmann::json::parse(cli("register --json", where).out))
        EXPECT_GT(entry["lastReadTime"].get<int>(), 0) << entry.dump();

    CliRun read = cli("read --modem 3 --serial 1234 --depth 1 --no-correction --json", where);
    EXPECT_EQ(read.status, 0) << read.err;
    nlohmann::json report = nlohmann::json::parse(read.out);
    EXPECT_TRUE(report["logFile"].get<std::string>().starts_with(shownWhere + "/P")) << report.dump();
}

TEST_F(CliProgram, JsonOfViewOfAFileNamedInCodePage1251) {
    startLine(OneMeter);
    CliRun read = cli("read --modem 7 --serial 555 --depth 1 --no-correction --json");
    ASSERT_EQ(read.status, 0) << read.err;
    // FF occurs nowhere in UTF-8. The copy has the content of a good exchange file, so the name is
    // the one thing unusual about it.
    std::filesystem::copy_file(nlohmann::json::parse(read.out)["exchangeFile"].get<std::string>(),
                               folder / "N\xFF.x");

    CliRun view = cli("view 'N\xFF.x' --json");
    ASSERT_EQ(view.status, 0) << view.err;
    nlohmann::json shown = nlohmann::json::parse(view.out);
    // The file was opened by its real bytes, and the replacement shows in the output only. A
    // program reading this JSON cannot open the file by the name shown.
    EXPECT_EQ(shown["file"], "N\uFFFD.x");
    EXPECT_EQ(shown["serial"], "555");
}

TEST_F(CliProgram, JsonOfPortsAndScanWithAStrayByteInThePortsFile) {
    // The first line maps COM2 to a device with a stray byte in its name, the second is a stray
    // byte alone. The temporary stream is closed at the end of this statement, before the program
    // reads the file.
    std::ofstream(folder / "kvelt-ports.conf") << "COM2=/dev/tty\xFF" "x\n\xFE\n";

    CliRun ports = cli("ports --json");
    EXPECT_EQ(ports.status, 0) << ports.err;
    // The entry after COM1, with its device taken from the file.
    EXPECT_EQ(nlohmann::json::parse(ports.out)["ports"][1]["device"], "/dev/tty\uFFFDx");

    CliRun scan = cli("scan --port COM2 --json");
    EXPECT_EQ(scan.status, 100) << scan.err;
    // The device does not exist, so the port cannot be opened. The message about it must still be
    // JSON that parses.
    EXPECT_TRUE(nlohmann::json::parse(scan.out)["messages"][0].get<std::string>().starts_with(
        "Не открыт соmport "));
}

TEST_F(CliProgram, LinesOfThePortsFileThatAreIgnoredAreNamedWhereverTheFileIsRead) {
    // The first line starts with a byte order mark, has a lower-case name, blanks around the
    // equals sign and a CRLF end, and is accepted. The literal is split after \xBF because the c
    // of com2 is a hex digit and would become part of the escape.
    std::ofstream(folder / "kvelt-ports.conf")
        << "\xEF\xBB\xBF" "com2 = " << (folder / "no-such-line") << "\r\nCOM3.allowance-ms=-5\r\nCOM9=/dev/x\r\n";
    // Lines count from 1, and the text quoted has no carriage return at its end.
    const std::string negative = "line 2: COM3.allowance-ms=-5: the allowance must be a whole number of "
                                 "milliseconds from 0 to 99999; ignored";

    CliRun ports = cli("ports");
    EXPECT_EQ(ports.status, 0) << ports.err;
    EXPECT_NE(ports.out.find("COM2  " + folder / "no-such-line" + "  (kvelt-ports.conf)"), std::string::npos)
        << ports.out;
    EXPECT_NE(ports.out.find("kvelt-ports.conf: " + negative + "\n"), std::string::npos) << ports.out;

    nlohmann::json json = nlohmann::json::parse(cli("ports --json").out);
    EXPECT_EQ(json["portsFile"]["state"], "read");
    // The negative allowance and COM9; the line for COM2 is not among them.
    ASSERT_EQ(json["portsFile"]["ignoredLines"].size(), 2u);
    EXPECT_EQ(json["portsFile"]["ignoredLines"][0]["line"], 2);
    EXPECT_EQ(json["portsFile"]["ignoredLines"][1]["text"], "COM9=/dev/x");

    // A command that opens COM2 through the file says it once, on standard error.
    CliRun scan = cli("scan --port COM2");
    EXPECT_EQ(scan.status, 100) << scan.err;
    std::string notice = "kvelt-cli: kvelt-ports.conf: " + negative + "\n";
    // Found once, then searched for again from one character further on: the notice must not be
    // repeated, even if the file is read more than once in a run.
    std::size_t first = scan.err.find(notice);
    EXPECT_NE(first, std::string::npos) << scan.err;
    EXPECT_EQ(scan.err.find(notice, first + 1), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("no-such-line"), std::string::npos) << scan.err;

    // A FIFO in the file's place is named, and nothing waits on it.
    std::filesystem::remove(folder / "kvelt-ports.conf");
    // Opening a FIFO to read waits for a writer, and none comes here. A program that did so would
    // never end, and the test would hang with it.
    ASSERT_EQ(::mkfifo((folder / "kvelt-ports.conf").c_str(), 0600), 0);
    CliRun fifo = cli("ports");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_NE(fifo.out.find("kvelt-ports.conf: not a regular file; ignored"), std::string::npos) << fifo.out;
}

// The local date a number of days before today, as "YYYY-MM-DD".
std::string localDateDaysAgo(int days) {
    std::time_t now = std::time(nullptr);
    std::tm date{};
    localtime_r(&now, &date);
    // May become zero or negative; mktime turns that into a day of the month before. From 2 March,
    // 3 days back is day -1, which is 27 February in a year of 365 days.
    date.tm_mday -= days;
    // Noon, so that an hour gained or lost at a clock change cannot move the result to another
    // date.
    date.tm_hour = 12;
    // -1 lets mktime find out whether summer time holds on the new day; today's value could be
    // wrong for it.
    date.tm_isdst = -1;
    std::time_t moved = std::mktime(&date);
    localtime_r(&moved, &date);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &date);
    return text;
}

// The profile days one meter was asked for on the line, in date order.
std::vector<std::string> profileDaysAsked(const MeterLine& line, std::string_view modem) {
    std::vector<std::string> days;
    // The modem number is compared as the line has it, with its leading zero. Repeated requests
    // are kept, so a day asked for twice shows up as a difference.
    for (const LineRequest& request : line.log().requests())
        if (request.kind == RequestKind::ProfileDay && request.modemNumber == modem) days.push_back(request.argument);
    // Dates written as year, month, day sort as text in the order of time.
    std::sort(days.begin(), days.end());
    return days;
}

// --fill-gaps reads a meter from the oldest day the archive lacks of it, and a meter that
// lacks none as --since-last would.
TEST_F(CliProgram, ReadAllFillGapsAsksFromTheOldestDayTheArchiveLacks) {
    // 555 has its first half-hour of three days ago blank; 556 has nothing missing.
    startLine(R"({"meters": [
        {"modem": "07", "serial": 555, "profile": {"days": [{"day": 3, "slots": [null]}]}},
        {"modem": "08", "serial": 556}]})");
    storeRegister(folder / "kvebaza.kvb", {{555, "7"}, {556, "8"}});
    // Reads both meters back beyond the blank day, so the archive holds everything but that one
    // half-hour.
    CliRun first = cli("read-all --depth 5 --no-correction --work-folder . --json");
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(exists(folder / "kvelt-archive.sqlite"));

    // The log collects over the whole life of the line, so it is emptied to leave just the next
    // run's requests.
    line->log().clear();
    CliRun fill = cli("read-all --fill-gaps --no-correction --work-folder . --json");
    ASSERT_EQ(fill.status, 0) << fill.err;
    std::vector<std::string> fromTheGap;
    // 3, 2, 1 and 0 days ago: the day with the gap, and every day after it up to today, although
    // those are complete.
    for (int daysAgo = 3; daysAgo >= 0; --daysAgo) fromTheGap.push_back(localDateDaysAgo(daysAgo));
    EXPECT_EQ(profileDaysAsked(*line, "07"), fromTheGap) << "the blank half-hour three days ago and on";
    // Taken now, as the log is cleared before the run it is compared with.
    std::vector<std::string> withoutGaps = profileDaysAsked(*line, "08");

    line->log().clear();
    CliRun sinceLast = cli("read-all --serials 556 --since-last --no-correction --work-folder . --json");
    ASSERT_EQ(sinceLast.status, 0) << sinceLast.err;
    EXPECT_EQ(withoutGaps, profileDaysAsked(*line, "08"));
    // Two empty lists would be equal too, so this makes sure the comparison above says something.
    EXPECT_FALSE(withoutGaps.empty());
}

// archive import, history and gaps on a read's exchange file, from another folder than the
// read's: their output, what a second import changes, and their exit statuses.
TEST_F(CliProgram, ArchiveImportHistoryAndGapsOfAReadsFile) {
    startLine(R"({"meters": [{"modem": "07", "serial": 555, "profile": {"days": [{"day": 2, "slots": [null]}]}}]})");
    std::filesystem::create_directories(folder / "data");
    CliRun read = cli("read --port COM1 --speed 9600 --modem 7 --serial 555 --depth 3 --no-correction "
                      "--work-folder data --json");
    ASSERT_EQ(read.status, 0) << read.err;
    std::string exchange = nlohmann::json::parse(read.out)["exchangeFile"];
    // Kept to compare with the file after the import.
    std::vector<uint8_t> stored = readBytes(exchange);
    // The archive belongs to the folder a command runs in, so the commands below, run here, start
    // without one.
    std::string other = folder / "other";
    std::filesystem::create_directories(other);

    // Given the work folder, the import has to find the exchange file in the day folder beneath
    // it.
    CliRun import = cli("archive import '" + folder / "data" + "'", other);
    ASSERT_EQ(import.status, 0) << import.err;
    std::string archive = other + "/kvelt-archive.sqlite";
    EXPECT_TRUE(import.out.starts_with("archive\t" + archive + "\nfiles added\t1\nalready archived\t0\nintervals\t"))
        << import.out;
    EXPECT_TRUE(import.out.ends_with("\nrefused\t0\n")) << import.out;
    EXPECT_EQ(readBytes(exchange), stored) << "an import only reads";

    // The same file, now named by its own path. It is recognised, and no interval is added twice.
    nlohmann::json again = nlohmann::json::parse(cli("archive import '" + exchange + "' --json", other).out);
    EXPECT_EQ(again["files"], 0);
    EXPECT_EQ(again["alreadyArchived"], 1);
    EXPECT_EQ(again["intervals"], 0);

    // Named like an exchange file but just two bytes long. The other path given does not exist, so
    // the two refusals have different causes.
    writeBytes(folder / "N555991231.ABC", {'n', 'o'});
    CliRun refused = cli("archive import '" + folder / "N555991231.ABC" + "' '" + folder / "nothing" + "'", other);
    // 101, as when a batch leaves something undone; each refused path is listed below the count of
    // 2.
    EXPECT_EQ(refused.status, 101) << refused.err;
    EXPECT_NE(refused.out.find("refused\t2\n"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("refused\t" + folder / "nothing" + "\t"), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("refused\t" + folder / "N555991231.ABC" + "\t"), std::string::npos) << refused.out;

    // history's rows are view --csv's rows of the one file it holds.
    CliRun history = cli("history 555 --csv", other);
    ASSERT_EQ(history.status, 0) << history.err;
    CliRun view = cli("view '" + exchange + "' --csv", other);
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_EQ(history.out, view.out);
    std::string day = localDateDaysAgo(2);
    // Both ends belong to the range, so the same day twice gives that one day.
    CliRun oneDay = cli("history 555 --from " + day + " --to " + day + " --csv", other);
    ASSERT_EQ(oneDay.status, 0) << oneDay.err;
    std::vector<std::string> rows;
    std::istringstream dayRows(oneDay.out);
    for (std::string row; std::getline(dayRows, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 49u) << "the heading and the day's 48 half-hours: " << oneDay.out;
    // A half-hour is stamped with its end, so the day starts at 00:30 and its last row carries the
    // next date at 00:00.
    EXPECT_TRUE(rows[1].starts_with(day + "T00:30:00")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(";;;;")) << "the blank half-hour: " << rows[1];
    EXPECT_TRUE(rows[48].starts_with(localDateDaysAgo(1) + "T00:00:00")) << rows[48];
    CliRun json = cli("history 555 --from " + day + " --to " + day + " --no-ratios --json", other);
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json profile = nlohmann::json::parse(json.out);
    EXPECT_EQ(profile["serial"], 555);
    EXPECT_EQ(profile["withRatios"], false);
    EXPECT_TRUE(profile["profile"].is_object()) << json.out.substr(0, 200);

    // The day before the read was never read; the day with the blank half-hour lacks it.
    CliRun gaps = cli("gaps --since " + localDateDaysAgo(4) + " --serials 555", other);
    ASSERT_EQ(gaps.status, 0) << gaps.err;
    // The read went three days back, so four days ago was never read. Three days ago and yesterday
    // are complete and not listed, and today is left out, being unfinished. A blank half-hour
    // counts among the 48 intervals and is not missing.
    EXPECT_EQ(gaps.out, "serial\tdate\tstate\tintervals\tblank\tmissing\n"
                        "555\t" + localDateDaysAgo(4) + "\tnever read\t-\t-\t-\n"
                        "555\t" + day + "\tincomplete\t48\t1\t0\n");
    // From three days ago on, 555 has one day to show. The range ends yesterday when no end is
    // given.
    nlohmann::json gapsJson = nlohmann::json::parse(cli("gaps --since " + localDateDaysAgo(3) + " --serials 555,556 --json", other).out);
    EXPECT_EQ(gapsJson["from"], localDateDaysAgo(3));
    EXPECT_EQ(gapsJson["to"], localDateDaysAgo(1));
    ASSERT_EQ(gapsJson["meters"].size(), 2u);
    EXPECT_EQ(gapsJson["meters"][0]["days"], nlohmann::json::parse(R"([{"date": ")" + day +
                                                  R"(", "neverRead": false, "intervals": 48, "blank": 1, "missing": 0}])"));
    // Three, two and one days ago. An unknown serial is no error here.
    EXPECT_EQ(gapsJson["meters"][1]["days"].size(), 3u) << "a meter the archive never had: every day";

    // An archive that cannot be opened stops the command with 100 and names it.
    std::string broken = folder / "broken";
    // A folder in the archive's place cannot be opened as a database.
    std::filesystem::create_directories(broken + "/kvelt-archive.sqlite");
    for (const char* command : {"gaps --serials 555", "history 555", "archive import ."}) {
        CliRun run = cli(command, broken);
        EXPECT_EQ(run.status, 100) << command;
        EXPECT_NE(run.err.find("archive not opened"), std::string::npos) << command << ": " << run.err;
    }
}

// history and gaps only look: in a folder without an archive they stop with 100, say so,
// and leave the folder without one.
TEST_F(CliProgram, HistoryAndGapsWithoutAnArchiveMakeNone) {
    for (const char* command : {"gaps", "gaps --serials 555", "history 555"}) {
        CliRun run = cli(command);
        EXPECT_EQ(run.status, 100) << command;
        EXPECT_NE(run.err.find("no archive: " + folder / "kvelt-archive.sqlite"), std::string::npos)
            << command << ": " << run.err;
        EXPECT_EQ(run.out, "") << command;
    }
    // SQLite by default makes a missing database when it opens one, so these commands have to
    // notice its absence and not simply open the path.
    EXPECT_FALSE(exists(folder / "kvelt-archive.sqlite"));
}

TEST_F(CliProgram, ArchiveCommandsRefuseWhatTheyCannotTake) {
    // Wrong action words, missing or extra arguments, serials that are zero or no number, a
    // thirteenth month, dates in another form, and pairs of options that exclude each other.
    for (const char* command : {"archive", "archive import", "archive export x", "history", "history abc",
                                "history 555 556", "history 0", "history 555 --from 2026-13-01",
                                "history 555 --to 20260101", "history 555 --csv --json", "gaps --since yesterday",
                                "gaps --serials x", "read-all --fill-gaps --since-last"}) {
        CliRun run = cli(command);
        // 64 and not the 100 of a missing archive, although this folder has none: the words are
        // judged first.
        EXPECT_EQ(run.status, 64) << command << ": " << run.err;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_FALSE(run.err.empty()) << command;
    }
    EXPECT_FALSE(exists(folder / "kvelt-archive.sqlite")) << "nothing made on a usage error";
}

// A file the read could not write reaches the exit status, the JSON and the batch's line
// from the outcome alone: no message was shown here.
TEST(CliReport, AFileNotWrittenIsReportedFromTheOutcomeAlone) {
    struct Case {
        FileResult::Status log, exchange;
    };
    // Each row spoils one of the two files in one of two ways and leaves the other written, so a
    // check cannot pass because of the wrong file.
    const Case cases[] = {{FileResult::NotWritten, FileResult::Written},
                          {FileResult::NotOpened, FileResult::Written},
                          {FileResult::Written, FileResult::NotWritten},
                          {FileResult::Written, FileResult::NotOpened}};
    Clock clock;
    HeadlessControls controls;
    for (const Case& c : cases) {
        ReadOutcome outcome;
        // The poll itself went well, so whatever is reported below can come only from the status
        // of a file.
        outcome.stop = ReadStop::None;
        outcome.result = PollResult::Success;
        // The path is filled in even when the file was not written. The reports must go by the
        // status, or they would name a file that is not there.
        outcome.protocolLog = {FileResult{c.log}, "/tmp/P20261215/Protocol"};
        outcome.exchangeFile = {FileResult{c.exchange}, "/tmp/P20261215/N555261215.ABC"};
        SCOPED_TRACE(testing::Message() << int(c.log) << " " << int(c.exchange));

        // 100 although the result is Success: a caller must not take the read for done when one of
        // its files is missing.
        EXPECT_EQ(readExitStatus(outcome), 100);
        std::ostringstream json;
        // The last argument chooses the form: true prints one JSON object, false the lines for a
        // reader.
        printReadReport(json, outcome, clock, controls, true);
        nlohmann::json report = nlohmann::json::parse(json.str());
        EXPECT_EQ(report["logFile"].is_null(), c.log != FileResult::Written);
        EXPECT_EQ(report["exchangeFile"].is_null(), c.exchange != FileResult::Written);
        std::ostringstream text;
        printReadReport(text, outcome, clock, controls, false);
        // The text leaves out the whole line of a log that was not written, where JSON gives null.
        EXPECT_EQ(text.str().find("Протокол обмена:") == std::string::npos, c.log != FileResult::Written);

        MeterRead read;
        read.serial = 555;
        read.attempt = 1;
        read.outcome = outcome;
        std::ostringstream line;
        // The same outcome put through the batch's line, so that read and read-all agree on the
        // status.
        printMeterJsonLine(line, meterOutcome(read));
        nlohmann::json batch = nlohmann::json::parse(line.str());
        EXPECT_EQ(batch["status"], 100);
        // Takes the place of "Success" for the batch, and is the same for a file that was not
        // opened and one that was not written.
        EXPECT_EQ(batch["resultName"], "FileNotWritten");
        EXPECT_EQ(batch["succeeded"], false);
    }
}

}  // namespace
}  // namespace kvelt::test
