#pragma once

#include <cstddef>
#include <string_view>

namespace kvelt {

// The texts a poll and the read command collect for the protocol log: at most 499 bytes of
// code page 1251 and a terminating zero. Lines end with LF followed by CR. Text that does
// not fit is cut off; nothing is ever written past the buffer.
struct LogText {
    static constexpr std::size_t Capacity = 500;

    char text[Capacity] = {};

    std::size_t length() const;
    std::string_view view() const { return {text, length()}; }
    bool empty() const { return text[0] == '\0'; }
    void clear() { text[0] = '\0'; }
    void assign(std::string_view part);
    void append(std::string_view part);
};

}  // namespace kvelt
