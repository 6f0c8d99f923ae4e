#pragma once

// Shared by the reply parsers: cutting a zero-terminated reply text into "(...)" fields,
// reading the dates in them and storing values little-endian. Every search stays between
// the current position and the text's terminating zero.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/broken_time.h"

namespace kvelt {

// A reply text being cut into fields.
class ReplyText {
public:
    explicit ReplyText(char* text);

    char* position() const { return position_; }
    char* end() const { return end_; }
    bool atEnd() const { return position_ == end_; }
    // Moves on by count bytes, never past the end.
    void skip(std::size_t count);
    void moveTo(char* position) { position_ = position; }
    // The next occurrence of c from the position on, or nullptr.
    char* find(char c) const;

private:
    char* position_;
    char* end_;
};

enum class FieldKind {
    Missing,    // no ")" is left in the text
    NoOpening,  // a ")" without a "(" before it
    Text,       // "(" text ")"; the text may be empty
};

struct Field {
    FieldKind kind = FieldKind::Missing;
    std::string_view text;
    bool blank() const { return kind != FieldKind::Text || text.empty(); }
};

// Finds the next ")" and the "(" before it, cuts the text at the ")" with a zero byte and
// moves on past it. A missing field leaves the text as it was.
Field nextField(ReplyText& reply);

// Reads the numbers of "year-month-day,hour:minute:second" (each number read as an
// operator's integer, a missing separator leaving the numbers after it 0).
struct DateTimeNumbers {
    int32_t year = 0;
    int32_t month = 0;  // 1..12
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};
DateTimeNumbers readDateTimeNumbers(std::string_view text);

// year - 1900 and month - 1, kept within the 32-bit range.
int32_t yearSince1900Of(int64_t year);
int32_t monthIndexOf(int64_t month);

// Stores the six numbers into the broken-down time; the other three fields keep theirs.
void storeDateTime(const DateTimeNumbers& numbers, int32_t yearSince1900, BrokenTime& time);

}  // namespace kvelt
