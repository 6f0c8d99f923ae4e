/*
 * Both overloads share one template, which serves the key-sorted and the insertion-ordered JSON
 * types alike.
 */
#include "app/json_output.h"

namespace kvelt {

namespace {

template <typename Json>
std::string replacingInvalidUtf8(const Json& value, int indent) {
    // The default handler would throw on invalid UTF-8; false leaves non-ASCII letters unescaped.
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string jsonText(const nlohmann::json& value, int indent) { return replacingInvalidUtf8(value, indent); }

std::string jsonText(const nlohmann::ordered_json& value, int indent) {
    return replacingInvalidUtf8(value, indent);
}

}  // namespace kvelt
