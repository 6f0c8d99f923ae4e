/*
 * Runs argument lists through parseWindowCommandLine and missingDisplay and compares the answers
 * with tables of expected results. Parsing is tried both while Qt's own options may still be among
 * the arguments and after they are gone. The display check is handed a lookup into a map in place
 * of the process environment, so each case names the variables it needs. No test here creates a
 * QApplication.
 */
#include "ui/qt/window_command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QStringList>

namespace kvelt {
namespace {

using Outcome = WindowCommandLine::Outcome;

// Puts a program name in front, as argv has it, so that the cases list only what follows it.
WindowCommandLine parse(QStringList arguments, bool qtOptionsPossible) {
    arguments.prepend(QStringLiteral("kvelt"));
    return parseWindowCommandLine(arguments, qtOptionsPossible);
}

TEST(WindowCommandLine, OutcomesBeforeAndAfterQtHasTakenItsOptions) {
    struct Case {
        QStringList arguments;
        bool qtOptionsPossible;
        Outcome outcome;
    };
    const Case cases[] = {
        {{}, false, Outcome::Run},
        {{"--help"}, true, Outcome::Help},
        {{"-h"}, true, Outcome::Help},
        {{"-reverse", "--version"}, true, Outcome::Version},  // "-reverse" is no "-v"
        {{"-platform", "xcb", "--help"}, true, Outcome::Help},
        // Qt's options wait for QApplication; without them the errors are found at once.
        {{"-platform", "offscreen", "--folder"}, true, Outcome::Run},
        {{"--folder"}, true, Outcome::UsageError},
        {{"--folder", "/a", "--user-folder"}, true, Outcome::UsageError},
        {{"--folder="}, false, Outcome::UsageError},
        {{"stray"}, true, Outcome::UsageError},
        {{"-style", "fusion"}, false, Outcome::UsageError},
        {{"--user-folder=x"}, false, Outcome::UsageError},
    };
    for (const Case& c : cases) {
        WindowCommandLine result = parse(c.arguments, c.qtOptionsPossible);
        EXPECT_EQ(result.outcome, c.outcome) << c.arguments.join(' ').toStdString();
        // Ties the text to the outcome both ways: UsageError must bring a problem text, and every
        // other outcome must leave it empty.
        EXPECT_EQ(result.problem.empty(), c.outcome != Outcome::UsageError)
            << c.arguments.join(' ').toStdString();
    }
}

TEST(WindowCommandLine, NoDisplayIsFoundBeforeQtWouldAbortOnIt) {
    struct Case {
        QStringList arguments;
        std::map<std::string, std::string> environment;
        bool missing;
    };
    // The platform option outranks QT_QPA_PLATFORM: in the last case xcb wins over offscreen and
    // finds no DISPLAY. A list such as "wayland;xcb" is satisfied when one of its platforms has
    // its display.
    const Case cases[] = {
        {{}, {}, true},
        {{"--unknown"}, {}, true},
        {{}, {{"DISPLAY", ""}}, true},
        {{}, {{"DISPLAY", ":0"}}, false},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{"-display", ":1"}, {}, false},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{"-platform", "offscreen"}, {}, false},
        {{"-platform", "xcb"}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, false},
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const Case& c : cases) {
        QStringList arguments = c.arguments;
        arguments.prepend(QStringLiteral("kvelt"));
        // Gives a null pointer for an unset variable, as getenv does, which keeps it apart from
        // one set to an empty text. The table expects both to count as no display.
        auto environment = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        std::optional<std::string> problem = missingDisplay(arguments, environment);
        EXPECT_EQ(problem.has_value(), c.missing) << arguments.join(' ').toStdString();
        if (problem) EXPECT_NE(problem->find("DISPLAY"), std::string::npos) << *problem;
    }
}

TEST(WindowCommandLine, FolderOptions) {
    WindowCommandLine named = parse({"--folder", "/srv/site 12"}, false);
    ASSERT_EQ(named.outcome, Outcome::Run) << named.problem;
    EXPECT_EQ(named.folder, "/srv/site 12");
    EXPECT_FALSE(named.userFolder);

    WindowCommandLine user = parse({"--user-folder"}, false);
    ASSERT_EQ(user.outcome, Outcome::Run) << user.problem;
    EXPECT_TRUE(user.userFolder);
    EXPECT_FALSE(user.folder);
}

}  // namespace
}  // namespace kvelt
