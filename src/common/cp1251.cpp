/*
 * Converts text between code page 1251 and UTF-8 at run time, using the header's table and
 * decoder. Each byte is looked up directly on the way out, while the way back searches the table
 * for each decoded character. The two ways back differ in whether an unmatched character is
 * replaced or ends the conversion.
 */
#include "common/cp1251.h"

namespace kvelt {

namespace {

// Three bytes are enough because the table holds 16-bit values: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251) {
        // Where char is signed, a byte from 0x80 up would otherwise be negative and index outside
        // the table.
        auto b = static_cast<unsigned char>(c);
        appendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{Cp1251UpperHalf[b - 0x80]});
    }
    return out;
}

std::string utf8ToCp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The decoder moves on by at least one byte even on malformed input, so the loop ends; a
        // cut-off E2 82 gives two "?".
        int b = cp1251ByteOf(decodeUtf8(utf8.data(), utf8.size(), i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::optional<std::string> utf8ToCp1251Exactly(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t at = i;
        char32_t codePoint = decodeUtf8(utf8.data(), utf8.size(), i);
        int b = cp1251ByteOf(codePoint);
        // U+FFFD stands for a malformed sequence too; the code page has no such character.
        if (b < 0 || (codePoint == 0xFFFD && at + 1 == i)) return std::nullopt;
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace kvelt
