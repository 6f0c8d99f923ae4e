#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "common/cp1251.h"

namespace kvelt {

// The program's texts are code page 1251; the widgets' are Unicode. These two convert at the
// window's edge and nowhere else.
inline QString toQString(std::string_view cp1251) {
    return QString::fromStdString(cp1251ToUtf8(cp1251));
}

inline std::string toCp1251(const QString& text) { return utf8ToCp1251(text.toStdString()); }

}  // namespace kvelt
