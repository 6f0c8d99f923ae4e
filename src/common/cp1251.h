#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelt {

// Code page 1251: the operator texts and every text the program stores are kept as its bytes.
// Source literals stay readable UTF-8 and are converted at compile time with the _cp suffix;
// the edges (widgets, kvelt-cli output, JSON) convert at run time with the two helpers below.

// Unicode code points of the bytes 0x80..0xFF. 0x98, unassigned, keeps its C1 code point.
inline constexpr char16_t Cp1251UpperHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The code page 1251 byte of a code point, or -1 when the code page has none.
constexpr int cp1251ByteOf(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (int i = 0; i < 128; ++i)
        if (Cp1251UpperHalf[i] == codePoint) return 0x80 + i;
    return -1;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input gives U+FFFD.
constexpr char32_t decodeUtf8(const char* text, std::size_t size, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                       : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > size) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return cp;
}

// A UTF-8 literal converted to code page 1251 bytes while compiling.
template <std::size_t N>
struct Cp1251Literal {
    char bytes[N]{};
    std::size_t size = 0;

    consteval Cp1251Literal(const char (&utf8)[N]) {
        std::size_t i = 0;
        while (i < N - 1) {
            int b = cp1251ByteOf(decodeUtf8(utf8, N - 1, i));
            if (b < 0) throw "character outside code page 1251";
            bytes[size++] = static_cast<char>(b);
        }
    }
};

// "Не открыт файл "_cp is the code page 1251 text of the literal, with static storage.
template <Cp1251Literal Text>
constexpr std::string_view operator""_cp() {
    return {Text.bytes, Text.size};
}

// Run-time conversions for the edges. Characters outside code page 1251 become "?".
std::string cp1251ToUtf8(std::string_view cp1251);
std::string utf8ToCp1251(std::string_view utf8);
// The code page 1251 bytes of a UTF-8 text, or nothing when a character has none there
// (or the text is no UTF-8): for names that must come back as they were.
std::optional<std::string> utf8ToCp1251Exactly(std::string_view utf8);

}  // namespace kvelt
