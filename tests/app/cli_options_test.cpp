/*
 * Exercises parseCliOptions inside the test process, with no program started, no port opened and
 * no file read. Word lists go through parse, which puts a program name in front and hands back the
 * outcome: Run, UsageError, Help or Version. After Run the tests look at the fields of CliOptions
 * the words filled, after UsageError at the problem text. Refusals that must carry a certain
 * message stand in tables run by expectUsageProblems, which takes fresh options for each row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli_options.h"

namespace kvelt {
namespace {

// The vector is taken by value so that a program name can go in front, in the place of argv[0]. An
// empty list thus still gives an argc of 1.
ParseOutcome parse(std::vector<const char*> arguments, CliOptions& options, std::string& problem) {
    arguments.insert(arguments.begin(), "kvelt-cli");
    return parseCliOptions(static_cast<int>(arguments.size()), arguments.data(), options, problem);
}

TEST(CliOptions, ReadsEveryOptionOfTheReadCommandInBothSpellings) {
    CliOptions options;
    std::string problem;
    // Mixes a value in a word of its own (--port COM2) with one joined by an equals sign
    // (--speed=115200). The assertion ends the test on a refusal, so the fields below are looked
    // at only after a Run.
    ASSERT_EQ(parse({"read", "--port", "COM2", "--speed=115200", "--modem", "7", "--serial", "555",
                     "--depth", "3", "--kti", "2", "--ktu=3", "--mk", "4", "--min", "4", "--max",
                     "900", "--clock-only", "--sync", "--no-ratios", "--work-folder", "w", "--json",
                     "--yes"},
                    options, problem),
              ParseOutcome::Run)
        << problem;
    // The numeric options compare equal to text: --speed=115200 is kept as "115200", not as a
    // number.
    EXPECT_EQ(options.command, CliOptions::Command::Read);
    EXPECT_EQ(options.port, "COM2");
    EXPECT_EQ(options.speed, "115200");
    EXPECT_EQ(options.modem, "7");
    EXPECT_EQ(options.serial, "555");
    EXPECT_EQ(options.depth, "3");
    EXPECT_EQ(options.ktu, "3");
    EXPECT_EQ(options.maxCorrection, "900");
    EXPECT_EQ(options.workFolder, "w");
    EXPECT_TRUE(options.clockOnly && options.sync && options.noRatios && options.json && options.yes);
    // Not among the words above, and it could not be: UsageErrors shows that --no-correction
    // together with --clock-only is refused.
    EXPECT_FALSE(options.noCorrection);
    EXPECT_EQ(options.minCorrection, "4");
    EXPECT_EQ(options.kti, "2");
    EXPECT_EQ(options.mk, "4");
}

TEST(CliOptions, LeftOutOptionsStayUnset) {
    CliOptions options;
    std::string problem;
    ASSERT_EQ(parse({"scan"}, options, problem), ParseOutcome::Run);
    EXPECT_EQ(options.command, CliOptions::Command::Scan);
    // A left-out option converts to false, which lets a caller tell it from one that was given.
    EXPECT_FALSE(options.port || options.speed || options.modem);
}

// Arguments that are a usage error, with a part of the text that tells what is wrong.
struct UsageProblem {
    std::vector<const char*> arguments;
    // A view, so it does not own its text. The tables pass string literals, which live as long as
    // the program.
    std::string_view problem;
};

void expectUsageProblems(const std::vector<UsageProblem>& cases) {
    for (const UsageProblem& c : cases) {
        // Fresh for each row, so that neither a value nor a problem text of the row before can
        // make this one pass.
        CliOptions options;
        std::string problem;
        EXPECT_EQ(parse(c.arguments, options, problem), ParseOutcome::UsageError) << c.problem;
        // A search for a part, not a comparison, so a row may give the whole message or just the
        // piece that matters.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

TEST(CliOptions, UsageErrors) {
    // Each row breaks another rule: no command, an unknown one, an unknown option, a missing
    // value, a port name and a speed that are not taken, a value for a flag, an option of another
    // command, two options that exclude each other.
    const std::vector<std::vector<const char*>> cases = {
        {},
        {"poll"},
        {"read", "--colour"},
        {"read", "--modem"},
        {"read", "--port", "COM5"},
        {"read", "--speed", "4800"},
        {"read", "--json=yes"},
        {"scan", "--modem", "7"},
        {"read", "--no-correction", "--clock-only"},
    };
    for (const auto& arguments : cases) {
        CliOptions options;
        std::string problem;
        // The first row has no words, and back() on an empty vector is undefined, hence the
        // "(none)" in the failure text.
        EXPECT_EQ(parse(arguments, options, problem), ParseOutcome::UsageError)
            << (arguments.empty() ? "(none)" : arguments.back());
        EXPECT_FALSE(problem.empty());
    }
}

TEST(CliOptions, ValuesTheWindowWouldTurnIntoSomethingElseAreUsageErrors) {
    // The ratios are real numbers above zero, so 0, -100, nan, inf, the comma in 2,5 and 1e400,
    // which is beyond a double, are refused. For --mk even 1e3 is refused, as it is not written as
    // a whole number.
    expectUsageProblems({
        {{"read", "--kti", "nan"}, "--kti must be a finite number above zero, not 'nan'"},
        {{"read", "--kti", "abc"}, "--kti must be"},
        {{"read", "--kti", "1e400"}, "--kti must be"},
        {{"read", "--kti", "0"}, "--kti must be"},
        {{"read", "--kti", "2,5"}, "--kti must be"},
        {{"read", "--ktu", "inf"}, "--ktu must be a finite number above zero, not 'inf'"},
        {{"read", "--ktu", "-100"}, "--ktu must be"},
        {{"read", "--ktu="}, "--ktu must be"},
        {{"rewrite", "f", "--kti", "nan"}, "--kti must be"},
        {{"read", "--mk", "2.5"}, "--mk must be a whole number, not '2.5'"},
        {{"read", "--mk", "x"}, "--mk must be a whole number"},
        {{"read", "--mk", "99999999999"}, "--mk must be a whole number"},
        {{"rewrite", "f", "--mk", "1e3"}, "--mk must be a whole number"},
        {{"read", "--modem", "1000"}, "--modem takes at most two characters, not '1000'"},
        {{"read", "--modem", "абв"}, "--modem takes at most two characters"},
        {{"view"}, "view needs the exchange file"},
        {{"rewrite", "--kti", "2"}, "rewrite needs the exchange file"},
        {{"view", "a", "b"}, "unexpected argument 'b'"},
        {{"register", "x"}, "unexpected argument 'x'"},
        {{"view", "f", "--kti", "2"}, "unknown option '--kti' for view"},
        {{"register", "--no-ratios"}, "unknown option '--no-ratios' for register"},
    });

    // What the window reads the same way stays allowed.
    CliOptions options;
    std::string problem;
    // The limit of two for --modem counts characters, not bytes: 'ю7' is three bytes in UTF-8 and
    // passes, while the three letters 'абв' above do not. 1e2 is fine for --ktu, a real number,
    // and --mk may be negative.
    EXPECT_EQ(parse({"read", "--kti", "2.5", "--ktu", "1e2", "--mk", "-3", "--modem", "ю7"}, options,
                    problem),
              ParseOutcome::Run)
        << problem;
}

TEST(CliOptions, PollNumbersOutsideWhatTheReadAcceptsAreUsageErrorsNamingTheRange) {
    // Rows just outside a range pin its ends: 0 and 46 for --depth, 1 and 6 for --min, -1 and 1201
    // for --max, 101 for --retries. The message quotes the value as typed.
    expectUsageProblems({
        {{"read", "--depth", "abc"}, "--depth must be a whole number of days from 1 to 45, not 'abc'"},
        {{"read", "--depth", "-1"}, "--depth must be a whole number of days from 1 to 45, not '-1'"},
        {{"read", "--depth", "0"}, "from 1 to 45, not '0'"},
        {{"read-all", "--depth", "46"}, "from 1 to 45, not '46'"},
        {{"read", "--depth", "100"}, "from 1 to 45, not '100'"},
        {{"read", "--depth", "3d"}, "--depth must be"},
        {{"read", "--depth="}, "--depth must be"},
        {{"read", "--min", "1"}, "--min must be a whole number of seconds from 2 to 5, not '1'"},
        {{"read-all", "--min", "6"}, "--min must be a whole number of seconds from 2 to 5, not '6'"},
        {{"read", "--max", "-1"}, "--max must be a whole number of seconds from 0 to 1200, not '-1'"},
        {{"read", "--max", "1201"}, "from 0 to 1200, not '1201'"},
        {{"read", "--max", "x"}, "--max must be"},
        {{"read", "--speed", "4800"}, "--speed must be one of 9600, 19200, 115200, not '4800'"},
        {{"read-all", "--retries", "101"}, "--retries must be a whole number from 0 to 100, not '101'"},
    });

    // The ends of each range are taken as given.
    for (std::vector<const char*> edges : {std::vector<const char*>{"read", "--depth", "1", "--min", "2", "--max", "0"},
                                           {"read-all", "--depth", "45", "--min", "5", "--max", "1200"}}) {
        CliOptions options;
        std::string problem;
        // 1, 2 and 0 for read, then 45, 5 and 1200 for read-all: both ends belong to the range,
        // and the two commands share the limits.
        EXPECT_EQ(parse(edges, options, problem), ParseOutcome::Run) << problem;
    }
}

TEST(CliOptions, APortGivenForOneRunIsCheckedAndTakesItsOwnAllowance) {
    // --allowance-ms is refused with COM1 and with no --port at all; it needs a port given as a
    // device or a server. 100000 is one above its highest value.
    expectUsageProblems({
        {{"read", "--port", "tcp:10.0.0.5:112637"}, "the TCP port must be a number from 1 to 65535"},
        {{"read", "--port", "tcp:10.0.0.5:0"}, "the TCP port must be a number from 1 to 65535"},
        {{"read", "--port", "tcp:10.0.0.5"}, "a serial server is written tcp:HOST:PORT"},
        {{"scan", "--port", "ttyUSB0"}, "a device is a full path"},
        {{"read", "--port", "COM1", "--allowance-ms", "80"}, "--allowance-ms is for a --port given as a device"},
        {{"read", "--allowance-ms", "80"}, "--allowance-ms is for a --port given as a device"},
        {{"read-all", "--port", "/dev/ttyUSB0", "--allowance-ms", "-5"},
         "--allowance-ms must be a whole number of milliseconds from 0 to 99999, not '-5'"},
        {{"read", "--port", "/dev/ttyUSB0", "--allowance-ms", "100000"}, "--allowance-ms must be"},
        {{"view", "f", "--allowance-ms", "80"}, "unknown option '--allowance-ms' for view"},
    });

    CliOptions options;
    std::string problem;
    // The brackets keep the colons of the IPv6 address apart from the one before the port. 65535
    // and 0 are the highest port and the lowest allowance taken.
    ASSERT_EQ(parse({"read", "--port", "tcp:[::1]:65535", "--allowance-ms", "0"}, options, problem), ParseOutcome::Run)
        << problem;
    // Compared as a number, unlike the ratios and the depth, which stay text.
    EXPECT_EQ(options.allowanceMs, 0u);
}

TEST(CliOptions, ViewRewriteAndRegisterTakeTheirOwnOptions) {
    CliOptions options;
    std::string problem;
    ASSERT_EQ(parse({"rewrite", "N555.A01", "--kti", "40", "--ktu=100", "--mk", "2", "--json"},
                    options, problem),
              ParseOutcome::Run)
        << problem;
    EXPECT_EQ(options.command, CliOptions::Command::Rewrite);
    EXPECT_EQ(options.file, "N555.A01");
    EXPECT_EQ(options.kti, "40");
    EXPECT_EQ(options.ktu, "100");
    EXPECT_EQ(options.mk, "2");
    EXPECT_TRUE(options.json);

    // The same options object is parsed into again, and must then hold what the new words say.
    ASSERT_EQ(parse({"view", "--no-ratios", "x.bin"}, options, problem), ParseOutcome::Run);
    EXPECT_EQ(options.command, CliOptions::Command::View);
    EXPECT_EQ(options.file, "x.bin");
    EXPECT_TRUE(options.noRatios);

    ASSERT_EQ(parse({"register", "--json"}, options, problem), ParseOutcome::Run);
    EXPECT_EQ(options.command, CliOptions::Command::Register);
    // The view before left "x.bin" here, so a parse has to clear what an earlier one stored.
    EXPECT_FALSE(options.file);
}

TEST(CliOptions, OptionsAndTheirValuesMayStandBeforeTheCommand) {
    CliOptions options;
    std::string problem;
    ASSERT_EQ(parse({"--folder", "read", "--json", "view", "x.bin", "--no-ratios"}, options, problem),
              ParseOutcome::Run)
        << problem;
    EXPECT_EQ(options.command, CliOptions::Command::View);
    EXPECT_EQ(options.folder, "read");  // a value, not the command
    EXPECT_EQ(options.file, "x.bin");
    EXPECT_TRUE(options.json && options.noRatios);

    // Checked against the command as if given after it.
    EXPECT_EQ(parse({"--kti", "2", "view", "x.bin"}, options, problem), ParseOutcome::UsageError);
    EXPECT_EQ(problem, "unknown option '--kti' for view");
    // --folder takes the x as its value, which leaves no word to be the command.
    EXPECT_EQ(parse({"--folder", "x"}, options, problem), ParseOutcome::UsageError);
    EXPECT_EQ(problem, "no command given");
}

TEST(CliOptions, HelpAnywhere) {
    CliOptions options;
    std::string problem;
    EXPECT_EQ(parse({"--help"}, options, problem), ParseOutcome::Help);
    // The words before -h would be a complete read, yet Help is the outcome, so nothing is run.
    EXPECT_EQ(parse({"read", "--modem", "7", "-h"}, options, problem), ParseOutcome::Help);
}

TEST(CliOptions, FolderToWorkInForBothCommandsAndVersion) {
    CliOptions options;
    std::string problem;
    ASSERT_EQ(parse({"scan", "--folder", "/srv/meters"}, options, problem), ParseOutcome::Run) << problem;
    EXPECT_EQ(options.folder, "/srv/meters");
    EXPECT_FALSE(options.userFolder);
    ASSERT_EQ(parse({"read", "--user-folder", "--modem", "7"}, options, problem), ParseOutcome::Run)
        << problem;
    EXPECT_TRUE(options.userFolder);
    // Set by the parse before and cleared by this one; the two folder options exclude each other,
    // as the second row below shows.
    EXPECT_FALSE(options.folder);

    for (std::vector<const char*> wrong : {std::vector<const char*>{"read", "--folder="},
                                           {"scan", "--folder", "a", "--user-folder"},
                                           {"read", "--user-folder=a"}}) {
        EXPECT_EQ(parse(wrong, options, problem), ParseOutcome::UsageError) << wrong.back();
        EXPECT_FALSE(problem.empty());
    }

    EXPECT_EQ(parse({"--version"}, options, problem), ParseOutcome::Version);
    // As with help, --version beats a command that could run.
    EXPECT_EQ(parse({"scan", "--version"}, options, problem), ParseOutcome::Version);
}

}  // namespace
}  // namespace kvelt
