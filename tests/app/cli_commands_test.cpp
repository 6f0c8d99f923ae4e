/*
 * Holds the command table, the usage text and the parser in agreement. The usage text is read back
 * into a map from command to options, which is compared with the table in both directions. The
 * other tests look up each entry by name and by command, and give each of its options to the
 * parser.
 */
#include <gtest/gtest.h>

#include <map>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_options.h"

namespace kvelt {
namespace {

using OptionSet = std::set<std::string, std::less<>>;

// Each "--name" of a line.
void addOptionsOfLine(std::string_view line, OptionSet& options) {
    // A name runs over lower-case letters and hyphens, so "--retries=N" yields "--retries". The
    // search resumes past the two leading hyphens, and the single hyphen inside "--since-last"
    // does not start another match.
    for (std::size_t at = line.find("--"); at != std::string_view::npos; at = line.find("--", at + 2)) {
        std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        options.insert(std::string(line.substr(at, end == std::string_view::npos ? end : end - at)));
    }
}

// The usage text as command name → the options its lines show. A command's lines begin
// "  kvelt-cli NAME" and go on while indented further; the options of the line "every
// command also takes" belong to every command.
std::map<std::string, OptionSet, std::less<>> optionsOfTheUsageText() {
    constexpr std::string_view CommandStart = "  kvelt-cli ";
    std::map<std::string, OptionSet, std::less<>> commands;
    OptionSet everyCommand;
    std::istringstream lines{std::string(cliUsageText())};
    // The set that takes the options of the current line, or null between blocks. Map elements do
    // not move when others are inserted, so the pointer stays valid.
    OptionSet* current = nullptr;
    for (std::string line; std::getline(lines, line);) {
        // If the line ends right after the prefix, the index equals its size and gives a null
        // character, which is not lower case. The cast is needed because islower is undefined for
        // negative values.
        if (line.starts_with(CommandStart) && std::islower(static_cast<unsigned char>(line[CommandStart.size()]))) {
            std::string rest = line.substr(CommandStart.size());
            current = &commands[rest.substr(0, rest.find(' '))];
        } else if (line.starts_with("  every command also takes")) {
            current = &everyCommand;
        } else if (!line.starts_with("     ")) {
            // A line indented by fewer than five spaces, an empty one included, ends the block.
            current = nullptr;
        }
        if (current != nullptr) addOptionsOfLine(line, *current);
    }
    // Done after the loop, so the shared line may stand anywhere in the text.
    for (auto& [name, options] : commands) options.insert(everyCommand.begin(), everyCommand.end());
    return commands;
}

TEST(CliCommandTable, TheUsageTextShowsEveryCommandWithExactlyTheOptionsItsEntryAccepts) {
    auto usage = optionsOfTheUsageText();
    ASSERT_FALSE(usage.empty());
    std::set<std::string, std::less<>> entries;
    for (const CliCommand& entry : cliCommands()) {
        entries.insert(std::string(entry.name));
        auto shown = usage.find(entry.name);
        ASSERT_NE(shown, usage.end()) << entry.name << " is not in the usage text";
        // As sets, order and repeats do not matter, but a missing or an extra option fails.
        OptionSet accepted(entry.options.begin(), entry.options.end());
        EXPECT_EQ(accepted, shown->second) << entry.name;
    }
    for (const auto& [name, options] : usage) EXPECT_TRUE(entries.contains(name)) << name << " has no entry";
}

TEST(CliCommandTable, EachEntryIsFoundByItsNameAndItsCommandAndRunsAndReports) {
    // Taken by reference because the lookups are compared by address; a copy would never match.
    for (const CliCommand& entry : cliCommands()) {
        EXPECT_EQ(findCliCommand(entry.name), &entry);
        EXPECT_EQ(&cliCommand(entry.command), &entry) << entry.name;
        EXPECT_TRUE(entry.run != nullptr && entry.report != nullptr) << entry.name;
    }
    EXPECT_EQ(findCliCommand("poll"), nullptr);
}

// Every option an entry names is one the parser can set: it is never "unknown".
TEST(CliCommandTable, TheParserKnowsEveryOptionOfEveryEntry) {
    for (const CliCommand& entry : cliCommands()) {
        for (std::string_view option : entry.options) {
            std::string name(entry.name);
            std::string given(option);
            // The option is given without a value, so the parse may well fail. Its result is
            // therefore ignored, and only an "unknown option" problem counts.
            std::vector<const char*> arguments = {"kvelt-cli", name.c_str(), given.c_str()};
            CliOptions options;
            std::string problem;
            parseCliOptions(static_cast<int>(arguments.size()), arguments.data(), options, problem);
            EXPECT_EQ(problem.find("unknown option"), std::string::npos) << name << ' ' << given << ": " << problem;
            EXPECT_EQ(options.command, entry.command);
        }
    }
}

}  // namespace
}  // namespace kvelt
