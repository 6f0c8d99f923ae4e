/*
 * Prints the outcomes of a batch of meter reads in two forms. With JSON, each attempt is one
 * flushed line and a summary object closes the output; otherwise one tab-separated table is
 * printed at the end. Values that may be missing pass through orNull for JSON or cell for the
 * table, so a missing value appears as null or "-" and never as a zero.
 */
#include "app/batch_report.h"

#include <string>

#include <nlohmann/json.hpp>

#include "app/json_output.h"

namespace kvelt {

namespace {

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    // The test is on presence, not on the value: 0 days left prints as 0, and only an empty
    // optional gives null.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

template <typename T>
std::string cell(const std::optional<T>& value) {
    if (!value) return "-";
    // The choice is made at compile time because std::to_string has no overload for a string.
    if constexpr (std::is_same_v<T, std::string>) return *value;
    else return std::to_string(*value);
}

}  // namespace

void printMeterJsonLine(std::ostream& out, const MeterOutcome& outcome) {
    nlohmann::ordered_json line;
    line["serial"] = outcome.serial;
    line["modem"] = outcome.modem;
    line["attempt"] = outcome.attempt;
    line["succeeded"] = outcome.succeeded();
    line["status"] = outcome.status;
    // The number is given only for a listed meter whose poll ran; otherwise it is null, and
    // resultName tells what happened.
    line["result"] = outcome.listed && outcome.outcome.pollRan()
                         ? nlohmann::ordered_json(outcome.outcome.result)
                         : nlohmann::ordered_json(nullptr);
    line["resultName"] = meterResultName(outcome);
    line["daysRead"] = orNull(outcome.outcome.daysRead);
    line["daysLeft"] = orNull(outcome.outcome.daysLeft);
    line["clockDeviation"] = orNull(outcome.clockDeviation());
    line["exchangeFile"] = orNull(writtenFile(outcome.outcome.exchangeFile));
    line["logFile"] = orNull(writtenFile(outcome.outcome.protocolLog));
    line["blankIntervals"] = orNull(outcome.blankIntervals);
    line["archived"] = archivedFlag(outcome.outcome.archive);
    line["messages"] = outcome.messageLines;
    out << jsonText(line) << std::endl;  // flushed: a watcher sees each meter as it finishes
}

void printBatchSummaryJson(std::ostream& out, const std::vector<MeterOutcome>& outcomes, int status) {
    nlohmann::ordered_json failed = nlohmann::ordered_json::array();
    int succeeded = 0;
    for (const MeterOutcome& outcome : outcomes) {
        // Each outcome counts on one side only, so three outcomes with one failure give meters 3,
        // succeeded 2 and one serial in failed.
        if (outcome.succeeded()) ++succeeded;
        else failed.push_back(outcome.serial);
    }
    nlohmann::ordered_json summary;
    summary["summary"] = true;
    summary["meters"] = outcomes.size();
    summary["succeeded"] = succeeded;
    summary["failed"] = failed;
    summary["status"] = status;
    out << jsonText(summary) << std::endl;
}

void printBatchTable(std::ostream& out, const std::vector<MeterOutcome>& outcomes) {
    out << "serial\tmodem\tresult\tdays read\tdays left\tclock deviation\texchange file\tblank intervals\n";
    for (const MeterOutcome& outcome : outcomes) {
        out << outcome.serial << '\t' << (outcome.modem.empty() ? "-" : outcome.modem) << '\t'
            << meterResultName(outcome) << '\t' << cell(outcome.outcome.daysRead) << '\t'
            << cell(outcome.outcome.daysLeft) << '\t' << cell(outcome.clockDeviation()) << '\t'
            << cell(writtenFile(outcome.outcome.exchangeFile)) << '\t' << cell(outcome.blankIntervals) << '\n';
    }
}

}  // namespace kvelt
