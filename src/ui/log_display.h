#pragma once

#include <cstddef>
#include <string_view>

#include "common/log_text.h"

namespace kvelt {

// List 1022 "Протокол обмена.", as the log needs it; the window implements it.
class LogListSink {
public:
    virtual ~LogListSink() = default;
    virtual void clearList() = 0;
    // One display line, code page 1251, at most 99 characters.
    virtual void addLine(std::string_view line) = 0;
};

// The longest line shown in list 1022; longer lines are cut for display.
inline constexpr std::size_t LogDisplayLineMax = 99;

// Adds the display lines of LogText to list 1022, clearing it first when asked.
void showLogText(const LogText& logText, LogListSink& list, bool clearFirst);

// Takes the next line of text (wholeLength characters, remaining of them not yet taken):
// the line ends at the next LF CR pair, whose LF is replaced by a zero byte. Gives the
// characters used, line end included, and the line in line; 0 when there is no line end
// left or the line is empty.
std::size_t splitLogLine(char* text, std::size_t wholeLength, std::size_t remaining,
                         std::string_view& line);

}  // namespace kvelt
