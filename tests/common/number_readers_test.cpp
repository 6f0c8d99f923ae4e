/*
 * Checks the integer and decimal field readers against tables of text and value: leading blanks
 * and a sign are accepted, reading stops at the first character that does not fit, and text
 * without a leading number gives 0.
 */
#include "common/number_readers.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kvelt {
namespace {

struct IntegerCase {
    std::string_view text;
    int32_t value;
};

TEST(ReadInteger, FollowsTheFieldRules) {
    // Values beyond 32 bits stop at the nearest limit, and an embedded zero byte ends the number.
    const IntegerCase cases[] = {
        {"123", 123},     {"  -42x", -42},  {"+7", 7},          {"", 0},
        {"abc", 0},       {"-", 0},         {"12 3", 12},       {"\t 0123", 123},
        {"--5", 0},       {"99999999999", INT32_MAX},           {"-99999999999", INT32_MIN},
        {std::string_view("5\0" "9", 3), 5},
    };
    for (const auto& c : cases) EXPECT_EQ(readInteger(c.text), c.value) << c.text;
}

struct DecimalCase {
    std::string_view text;
    double value;
};

TEST(ReadDecimal, FollowsTheFieldRules) {
    // An exponent without digits is ignored, so "2e+" gives 2.
    const DecimalCase cases[] = {
        {"1.5", 1.5},   {"  -2.25kg", -2.25}, {"+3", 3.0},     {".5", 0.5},   {"5.", 5.0},
        {"1e3", 1000},  {"1.5E-2", 0.015},    {"2e", 2.0},     {"2e+", 2.0},  {"", 0.0},
        {"x1", 0.0},    {".", 0.0},           {"0x10", 0.0},   {"inf", 0.0},  {"nan", 0.0},
        {"1,5", 1.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(readDecimal(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kvelt
