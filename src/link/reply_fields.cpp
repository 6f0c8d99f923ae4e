/*
 * Cuts a meter's reply into its bracketed fields in place and turns the dates in them into
 * broken-down time. nextField moves a ReplyText through the buffer, readDateTimeNumbers splits a
 * field's text into six numbers, and storeDateTime writes them into a BrokenTime.
 */
#include "link/reply_fields.h"

#include <bit>
#include <cstring>

#include "common/number_readers.h"

namespace kvelt {

namespace {

int32_t clampToInt32(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Reads numbers one after another, each ended by its separator.
class NumberCursor {
public:
    explicit NumberCursor(std::string_view text) : rest_(text) {}

    int32_t numberBefore(char separator) {
        int32_t value = readInteger(rest_);
        std::size_t at = rest_.find(separator);
        // In "2024-03-05,09:07:03" the first call leaves "03-05,09:07:03".
        rest_ = at == std::string_view::npos ? std::string_view{} : rest_.substr(at + 1);
        return value;
    }
    int32_t lastNumber() const { return readInteger(rest_); }

private:
    std::string_view rest_;
};

}  // namespace

// The end is measured once, so the zero bytes nextField writes later do not shorten the searches.
ReplyText::ReplyText(char* text) : position_(text), end_(text + std::strlen(text)) {}

void ReplyText::skip(std::size_t count) {
    std::size_t left = static_cast<std::size_t>(end_ - position_);
    position_ += count < left ? count : left;
}

char* ReplyText::find(char c) const {
    return static_cast<char*>(std::memchr(position_, c, static_cast<std::size_t>(end_ - position_)));
}

// From "(12)(34)" the first call gives "12" and leaves the position at the second "(". The
// returned text points into the reply buffer and lives no longer than it.
Field nextField(ReplyText& reply) {
    char* close = reply.find(')');
    if (close == nullptr) return Field{};
    char* open = static_cast<char*>(
        std::memchr(reply.position(), '(', static_cast<std::size_t>(close - reply.position())));
    *close = '\0';
    // Moves on even when the "(" is missing, so a loop over the fields gets past a stray ")".
    reply.moveTo(close + 1);
    if (open == nullptr) return Field{FieldKind::NoOpening, {}};
    return Field{FieldKind::Text, std::string_view(open + 1, static_cast<std::size_t>(close - open - 1))};
}

DateTimeNumbers readDateTimeNumbers(std::string_view text) {
    NumberCursor cursor(text);
    DateTimeNumbers n;
    n.year = cursor.numberBefore('-');
    n.month = cursor.numberBefore('-');
    n.day = cursor.numberBefore(',');
    n.hour = cursor.numberBefore(':');
    n.minute = cursor.numberBefore(':');
    n.second = cursor.lastNumber();
    return n;
}

// The 64-bit argument keeps the subtraction from overflowing for any 32-bit year; 2024 gives 124.
int32_t yearSince1900Of(int64_t year) {
    return clampToInt32(year - 1900);
}

int32_t monthIndexOf(int64_t month) {
    return clampToInt32(month - 1);
}

// The year in numbers is not used: the caller passes the one to store, already counted from 1900.
void storeDateTime(const DateTimeNumbers& numbers, int32_t yearSince1900, BrokenTime& time) {
    time.yearSince1900 = yearSince1900;
    time.month = monthIndexOf(numbers.month);
    time.dayOfMonth = numbers.day;
    time.hour = numbers.hour;
    time.minute = numbers.minute;
    time.second = numbers.second;
}

}  // namespace kvelt
