// Every option kvelt-cli accepts, as its command table lists them, is named by its --help,
// its manual page and the README; every command by the package description too.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "app/cli_commands.h"
#include "support/program_documents.h"

namespace kvelt::test {
namespace {

std::vector<std::string> acceptedOptions() {
    std::set<std::string_view> options{"--help", "--version"};
    for (const CliCommand& command : cliCommands()) options.insert(command.options.begin(), command.options.end());
    return {options.begin(), options.end()};
}

// The long description of the Debian package, as the build hands it to cpack.
std::string packageDescription() {
    std::string config = fileText(std::string(KVELT_BINARY_DIR) + "/CPackConfig.cmake");
    std::smatch found;
    std::regex_search(config, found, std::regex(R"re(set\(CPACK_PACKAGE_DESCRIPTION "([^"]*)")re"));
    return found.size() > 1 ? found[1].str() : std::string();
}

TEST(CliDocumentation, HelpManualPageAndReadmeNameEveryOptionTheCommandTableAccepts) {
    expectOptionsDocumented("kvelt-cli", {"Set up and use", "Install", "Your own line"}, acceptedOptions());
}

TEST(CliDocumentation, PackageDescriptionHelpAndManualPageNameEveryCommand) {
    const std::string description = packageDescription();
    const std::size_t cli = description.find("kvelt-cli");
    ASSERT_NE(cli, std::string::npos) << "the package description does not name kvelt-cli:\n" << description;
    // The commands are listed where the description speaks of kvelt-cli.
    const std::string aboutCli = description.substr(cli, description.find("kvelt-meter-sim", cli) - cli);
    const std::string help = programOutput("kvelt-cli", "--help");
    const std::string synopsis = manSection("kvelt-cli", "SYNOPSIS");
    for (const CliCommand& command : cliCommands()) {
        EXPECT_TRUE(namesWord(aboutCli, command.name)) << command.name << " is not in the package description";
        EXPECT_TRUE(namesWord(help, "kvelt-cli " + std::string(command.name)))
            << command.name << " has no usage line in kvelt-cli --help";
        EXPECT_TRUE(namesWord(synopsis, "kvelt-cli " + std::string(command.name)))
            << command.name << " is not in the SYNOPSIS of man kvelt-cli";
    }
}

}  // namespace
}  // namespace kvelt::test
