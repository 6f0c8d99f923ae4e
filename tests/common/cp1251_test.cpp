/*
 * Pins the conversion between UTF-8 and the Cyrillic code page both ways, for literals while
 * compiling and for strings at run time.
 */
#include "common/cp1251.h"

#include <gtest/gtest.h>

namespace kvelt {
namespace {

TEST(Cp1251, LiteralsBecomeCodePageBytesWhileCompiling) {
    constexpr std::string_view text = "Не открыт соmport"_cp;
    // "со" is Cyrillic, "mport" Latin.
    EXPECT_EQ(text, std::string_view("\xCD\xE5 \xEE\xF2\xEA\xF0\xFB\xF2 \xF1\xEEmport"));
    EXPECT_EQ("Ёё№\u00A0"_cp, std::string_view("\xA8\xB8\xB9\xA0"));
}

TEST(Cp1251, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    // Begins at 1, leaving out the zero byte.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
}

TEST(Cp1251, ConvertsAtTheEdges) {
    EXPECT_EQ(cp1251ToUtf8("\xD7\xF2\xE5\xED\xE8\xE5"), "Чтение");
    EXPECT_EQ(utf8ToCp1251("Ж€漢"), std::string("\xC6\x88?"));
    // A byte that can't begin a character and a lead byte with nothing after it become one "?"
    // each.
    EXPECT_EQ(utf8ToCp1251(std::string_view("\xFF\xD0", 2)), "??");
}

}  // namespace
}  // namespace kvelt
