#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kvelt {

// A file or folder path of at most 259 characters (code page 1251) and a zero byte, built
// piece by piece. A piece that does not fit leaves the path unchanged and marks it as
// overflowed, so a cut path is never used to open a file.
struct PathText {
    static constexpr std::size_t Capacity = 260;

    char text[Capacity] = {};
    std::size_t length = 0;
    bool overflowed = false;

    PathText() = default;
    explicit PathText(std::string_view start) { append(start); }

    const char* c_str() const { return text; }
    std::string_view view() const { return {text, length}; }
    bool empty() const { return length == 0; }
    bool usable() const { return !overflowed; }

    void clear() {
        text[0] = '\0';
        length = 0;
        overflowed = false;
    }

    // False, and the mark set, when the piece does not fit.
    bool append(std::string_view piece) {
        if (piece.size() > Capacity - 1 - length) {
            overflowed = true;
            return false;
        }
        if (piece.empty()) return true;  // an empty view may have no bytes at all
        std::memcpy(text + length, piece.data(), piece.size());
        length += piece.size();
        text[length] = '\0';
        return true;
    }
};

// The separator of folders in the paths the program forms.
inline constexpr std::string_view PathSeparator = "/";

}  // namespace kvelt
