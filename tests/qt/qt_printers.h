#pragma once

#include <ostream>

#include <QString>

// Readable QString values in the failure messages of the tests.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
