/*
 * Writes the port table and the state of the ports file either as aligned text or as one JSON
 * document, and sends the file's ignored lines to an error stream as notices. Both text outputs
 * take their complaints from the same helper, so the table and the notices word a problem alike.
 * The JSON branch returns before any plain text is written, which keeps the output a single
 * parseable document. The functions keep no state between calls and only read what they are given.
 */
#include "app/cli_ports.h"

#include <iomanip>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/json_output.h"

namespace kvelt {

namespace {

// The nested braces become a JSON object because each inner element is a pair that starts with a
// string.
nlohmann::json holderJson(const std::optional<DeviceHolder>& holder) {
    if (!holder) return nullptr;
    return {{"pid", holder->pid}, {"name", holder->name}};
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

// These words go into the JSON "state" field, so rewording one changes what a script has to match.
std::string_view stateName(PortsFileState state) {
    switch (state) {
        case PortsFileState::Absent: return "absent";
        case PortsFileState::Read: return "read";
        case PortsFileState::NotRegular: return "not-regular";
        case PortsFileState::TooLarge: return "too-large";
        case PortsFileState::Unreadable: return "unreadable";
    }
    // Reached only by a value outside the five cases; running off the end here would be undefined
    // behaviour.
    return "";
}

// Each thing of the file that does not count, as a line of text.
std::vector<std::string> ignoredTexts(const PortsFile& file) {
    std::vector<std::string> texts;
    // The state's text goes ahead of the single warnings; an empty one adds no line.
    if (std::string_view state = portsFileStateText(file.state); !state.empty()) texts.emplace_back(state);
    for (const PortsFileWarning& warning : file.warnings) texts.push_back(portsFileWarningText(warning));
    return texts;
}

nlohmann::json portsFileJson(const PortsFile& file) {
    // Made an array up front so that a file without warnings gives [] and not null.
    nlohmann::json ignored = nlohmann::json::array();
    for (const PortsFileWarning& warning : file.warnings)
        ignored.push_back({{"line", warning.line}, {"text", warning.text}, {"reason", portsFileWarningText(warning)}});
    // A problem with the whole file shows only in "state" here, whereas ignoredTexts puts it in
    // the same list as the warnings.
    return {{"state", std::string(stateName(file.state))}, {"ignoredLines", ignored}};
}

}  // namespace

void printPortsFileNotices(std::ostream& err, const PortsFile& file) {
    for (const std::string& text : ignoredTexts(file)) err << "kvelt-cli: " << PortsFileName << ": " << text << '\n';
    err.flush();
}

void printPortTable(std::ostream& out, const PortTable& table, const PortsFile& file, bool json) {
    if (json) {
        nlohmann::json ports = nlohmann::json::array();
        // An empty node or label and a missing allowance become null instead of a dropped key, so
        // each port object has the same six keys.
        for (const PortAssignment& port : table.ports)
            ports.push_back({{"name", port.name},
                             {"device", port.choice.device},
                             {"node", port.node.empty() ? nlohmann::json(nullptr) : nlohmann::json(port.node)},
                             {"source", std::string(portSourceName(port.choice.source))},
                             {"label", port.label.empty() ? nlohmann::json(nullptr) : nlohmann::json(port.label)},
                             {"allowanceMs", port.choice.allowanceMs ? nlohmann::json(*port.choice.allowanceMs)
                                                                     : nlohmann::json(nullptr)}});
        nlohmann::json devices = nlohmann::json::array();
        for (const SerialDevice& device : table.devices)
            devices.push_back({{"byId", device.byId.empty() ? nlohmann::json(nullptr) : nlohmann::json(device.byId)},
                               {"node", device.node},
                               {"driver", device.driver.empty() ? nlohmann::json(nullptr) : nlohmann::json(device.driver)},
                               {"latencyMs", device.latencyMs ? nlohmann::json(*device.latencyMs) : nlohmann::json(nullptr)},
                               {"mayOpen", device.mayOpen},
                               {"holder", holderJson(device.holder)}});
        // The plain json type sorts its keys, so "devices" comes out before "ports" whatever the
        // order here.
        out << jsonText(nlohmann::json{{"ports", ports}, {"devices", devices}, {"portsFile", portsFileJson(file)}}, 2)
            << '\n';
        return;
    }
    // Label and allowance bring their own two leading spaces, so a port without them ends right
    // after the source's bracket.
    for (const PortAssignment& port : table.ports)
        out << port.name << "  " << port.choice.device << "  (" << portSourceName(port.choice.source) << ")"
            << (port.label.empty() ? "" : "  " + port.label)
            << (port.choice.allowanceMs ? "  allowance " + std::to_string(*port.choice.allowanceMs) + " ms" : "")
            << '\n';
    for (const std::string& text : ignoredTexts(file)) out << PortsFileName << ": " << text << '\n';
    out << '\n';
    if (table.devices.empty()) {
        out << "No serial devices found.\n";
        return;
    }
    // setw pads but never cuts: "/dev/ttyUSB0" has 12 characters and gets two blanks, while a
    // longer value than its column pushes the rest of the row right.
    out << std::left << std::setw(14) << "DEVICE" << std::setw(12) << "DRIVER" << std::setw(9) << "LATENCY"
        << std::setw(6) << "OPEN" << std::setw(16) << "HELD BY" << "BY-ID\n";
    // setw holds for the next insertion only, so number and " ms" are joined into one string
    // first; streamed apart, only the number would be padded.
    for (const SerialDevice& device : table.devices)
        out << std::left << std::setw(14) << device.node << std::setw(12) << orDash(device.driver) << std::setw(9)
            << (device.latencyMs ? std::to_string(*device.latencyMs) + " ms" : "-") << std::setw(6)
            << (device.mayOpen ? "yes" : "no") << std::setw(16) << deviceHolderText(device.holder) << orDash(device.byId)
            << '\n';
}

}  // namespace kvelt
