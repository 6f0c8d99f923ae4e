#include "common/log_text.h"

#include <cstring>

namespace kvelt {

std::size_t LogText::length() const {
    return strnlen(text, Capacity - 1);
}

void LogText::assign(std::string_view part) {
    clear();
    append(part);
}

void LogText::append(std::string_view part) {
    std::size_t used = length();
    std::size_t room = Capacity - 1 - used;
    std::size_t count = part.size() < room ? part.size() : room;
    if (count == 0) return;  // an empty view may carry no pointer at all
    std::memcpy(text + used, part.data(), count);
    text[used + count] = '\0';
}

}  // namespace kvelt
