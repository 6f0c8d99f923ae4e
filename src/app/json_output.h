#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kvelt {

// The text of every JSON value kvelt-cli prints. Paths stay in the file system's encoding
// and kvelt-ports.conf is read as it is, so a text may hold bytes that are no UTF-8 (a folder
// named in code page 1251, a stray byte): each such byte becomes U+FFFD, and the output is
// always valid JSON. indent < 0 gives one line.
std::string jsonText(const nlohmann::json& value, int indent = -1);
std::string jsonText(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace kvelt
