#pragma once

#include <cstdint>

#include <QDate>

namespace kvelt {

// The logic keeps local days as yyyymmdd numbers; the date fields keep QDate.
inline int32_t dateNumberOf(const QDate& date) { return date.year() * 10000 + date.month() * 100 + date.day(); }
inline QDate dateOfNumber(int32_t number) { return QDate(number / 10000, number / 100 % 100, number % 100); }

}  // namespace kvelt
