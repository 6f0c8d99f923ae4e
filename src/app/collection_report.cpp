/*
 * Prints stored runs as a tab-separated table or as JSON. The runs come from a file, so the table
 * checks the shape of what it walks through and skips a run or meter of the wrong kind, while the
 * JSON form passes the runs on unchecked.
 */
#include "app/collection_report.h"

#include <string>
#include <vector>

#include "app/json_output.h"

namespace kvelt {

namespace {

// A field of an entry as a cell: "-" for null or missing.
std::string cell(const nlohmann::ordered_json& entry, const char* key) {
    auto found = entry.find(key);
    if (found == entry.end() || found->is_null()) return "-";
    // An empty string also becomes "-", so no column looks blank; numbers and booleans fall
    // through to their JSON text.
    if (found->is_string()) return found->get_ref<const std::string&>().empty() ? "-" : found->get<std::string>();
    return found->dump();
}

// A missing or non-boolean flag counts as failed, which puts a doubtful entry among the failures.
bool failed(const nlohmann::ordered_json& meter) {
    auto succeeded = meter.find("succeeded");
    return succeeded == meter.end() || !succeeded->is_boolean() || !succeeded->get<bool>();
}

}  // namespace

void printCollection(std::ostream& out, const nlohmann::ordered_json& runs, bool json) {
    if (json) {
        nlohmann::ordered_json collection;
        collection["runs"] = runs;
        out << jsonText(collection) << '\n';
        return;
    }
    out << "run start\tserial\tmodem\tresult\tattempts\tdays read\tdays left\tclock deviation\t"
           "blank intervals\texchange file\n";
    // Two passes over the same runs, failures first, keep the stored order within each group
    // without sorting. The presence of "meters" must be tested before it is indexed, since a const
    // JSON object may not be indexed by a missing key.
    for (bool failures : {true, false}) {
        for (const nlohmann::ordered_json& run : runs) {
            if (!run.is_object() || !run.contains("meters") || !run["meters"].is_array()) continue;
            for (const nlohmann::ordered_json& meter : run["meters"]) {
                if (!meter.is_object() || failed(meter) != failures) continue;
                out << cell(run, "start");
                for (const char* key : {"serial", "modem", "result", "attempts", "daysRead", "daysLeft",
                                        "clockDeviation", "blankIntervals", "exchangeFile"})
                    out << '\t' << cell(meter, key);
                out << '\n';
            }
        }
    }
}

}  // namespace kvelt
