/*
 * Cuts the log text into lines from front to back and passes them to the list, with the count of
 * characters not yet taken as the only position kept between calls.
 */
#include "ui/log_display.h"

#include <cstring>

namespace kvelt {

void showLogText(const LogText& logText, LogListSink& list, bool clearFirst) {
    // A copy, because splitLogLine writes zero bytes into the text it splits.
    char working[LogText::Capacity] = {};
    std::string_view text = logText.view();
    std::memcpy(working, text.data(), text.size());
    std::size_t whole = text.size();

    if (clearFirst) list.clearList();
    std::size_t remaining = whole;
    while (remaining > 0) {
        std::string_view line;
        std::size_t used = splitLogLine(working, whole, remaining, line);
        // An empty line or a tail without a line end stops the display here.
        if (used == 0) break;
        list.addLine(line.substr(0, LogDisplayLineMax));
        remaining -= used;
    }
}

std::size_t splitLogLine(char* text, std::size_t wholeLength, std::size_t remaining,
                         std::string_view& line) {
    line = {};
    if (remaining > wholeLength) return 0;
    std::size_t start = wholeLength - remaining;
    for (std::size_t at = start; at + 1 < wholeLength; ++at) {
        if (text[at] != '\n' || text[at + 1] != '\r') continue;
        text[at] = '\0';
        if (at == start) return 0;
        line = {text + start, at - start};
        // Two more for LF CR: "ab" with its line end uses 4 characters.
        return line.size() + 2;
    }
    return 0;
}

}  // namespace kvelt
