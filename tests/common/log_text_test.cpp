/*
 * Checks a bounded log buffer: appended text is cut at 499 bytes with a zero behind it, and
 * assigning or clearing drops what was there.
 */
#include "common/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kvelt {
namespace {

TEST(LogText, KeepsAtMost499BytesAndItsZero) {
    LogText log;
    log.append(std::string(300, 'a'));
    log.append(std::string(300, 'b'));
    EXPECT_EQ(log.length(), 499u);
    EXPECT_EQ(log.text[499], '\0');
    // Only 199 of the second 300 bytes fit, since 300 + 199 = 499.
    EXPECT_EQ(log.view().back(), 'b');
    log.append("more");
    EXPECT_EQ(log.length(), 499u);
}

TEST(LogText, AppendsAndReplaces) {
    LogText log;
    log.append(std::string_view{});  // an empty view without a pointer is no text
    EXPECT_TRUE(log.empty());
    log.append("one\n\r");
    log.append("two");
    EXPECT_EQ(log.view(), "one\n\rtwo");
    log.assign("three");
    EXPECT_EQ(log.view(), "three");
    log.clear();
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kvelt
