#pragma once

#include <algorithm>
#include <string_view>

namespace kvelt {

// The order of a list box sorted as text: byte by byte, bytes taken as unsigned (code page 1251),
// so "10" stands before "9".
inline bool sortsBeforeAsText(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace kvelt
