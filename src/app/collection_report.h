#pragma once

#include <ostream>

#include <nlohmann/json.hpp>

namespace kvelt {

// kvelt-cli collection: the runs of a day's collection file as one table, a meter of a run a
// line, the meters that failed first (each group in the order the runs read them); with json
// the file's content as one JSON object.
void printCollection(std::ostream& out, const nlohmann::ordered_json& runs, bool json);

}  // namespace kvelt
