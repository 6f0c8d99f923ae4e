/*
 * Checks how a log text becomes list lines: showLogText cuts it at "\n\r" and hands the pieces to
 * a sink, here a recorder that keeps them as strings.
 */
#include "ui/log_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelt {
namespace {

class ListRecorder : public LogListSink {
public:
    void clearList() override { lines.clear(); }
    void addLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST(LogDisplay, LinesUpToTheFirstEmptyOneAndNeverTheUnendedRest) {
    struct Case {
        std::string_view text;
        std::vector<std::string> lines;
    };
    // Only the pair \n\r ends a line, so a lone \n stays inside one. An empty line ends the
    // listing, hence no lines from a text that starts with \n\r.
    const Case cases[] = {
        {"AB\n\rCD\n\r", {"AB", "CD"}},
        {"AB\n\r\n\rCD\n\r", {"AB"}},
        {"AB\n\rCD", {"AB"}},
        {"\n\r     Показания\n\r", {}},
        {"AB\nCD\n\r", {"AB\nCD"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        LogText logText;
        logText.assign(c.text);
        ListRecorder list;
        list.lines = {"old"};
        showLogText(logText, list, true);
        EXPECT_EQ(list.lines, c.lines) << c.text;
        EXPECT_EQ(logText.view(), c.text);  // LogText itself is not changed
    }
}

TEST(LogDisplay, AppendsWithoutClearingAndCutsLongLinesTo99) {
    LogText logText;
    // Of the 150 characters the last 51 are dropped, not carried over to a further line.
    logText.assign(std::string(150, 'x') + "\n\rnext\n\r");
    ListRecorder list;
    list.lines = {"poll line"};
    showLogText(logText, list, false);
    const std::vector<std::string> expected = {"poll line", std::string(99, 'x'), "next"};
    EXPECT_EQ(list.lines, expected);
}

TEST(LogDisplay, SplitLogLineGivesTheLineAndTheCharactersUsed) {
    char text[] = "AB\n\rCDE\n\r";
    std::string_view line;
    // The third argument is the number of characters left: "AB" and its \n\r use 4 of 9, so the
    // next call passes 5.
    EXPECT_EQ(splitLogLine(text, 9, 9, line), 4u);
    EXPECT_EQ(line, "AB");
    EXPECT_EQ(splitLogLine(text, 9, 5, line), 5u);
    EXPECT_EQ(line, "CDE");
    EXPECT_EQ(splitLogLine(text, 9, 0, line), 0u);
    EXPECT_EQ(splitLogLine(text, 9, 10, line), 0u);  // more than the text: nothing
}

}  // namespace
}  // namespace kvelt
