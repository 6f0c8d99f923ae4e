#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "poll/workspace.h"

namespace kvelt {

// What a read left, taken from the workspace and the messages it showed.
struct ReadFacts {
    bool pollRan = false;
    PollResult result = PollResult::Success;
    bool clockOnly = false;
    bool fileNotWritten = false;               // a message said the log or exchange file failed
    std::optional<std::string> exchangeFile;  // absolute path, UTF-8, when written
    std::optional<std::string> logFile;       // absolute path, UTF-8, when the log exists

    // The poll ran to its end and every file it writes was written.
    bool succeeded() const { return pollRan && result == PollResult::Success && !fileNotWritten; }
};
// pollRan: whether the read reached its poll (MainWindow::lastPollRan). messages: what the
// program showed, in code page 1251; the read's own begin at firstCommandMessage.
ReadFacts readFacts(const Workspace& workspace, bool pollRan, const std::vector<std::string>& messages,
                    std::size_t firstCommandMessage);

// A path made absolute and normal, in the file system's encoding.
std::string absoluteFilePath(std::string_view filePath);

}  // namespace kvelt
