#include "link/port_resolution.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvelt {

namespace {

constexpr std::string_view AllowanceKey = ".allowance-ms";

bool readAllowance(std::string_view text, uint32_t& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

int portNumber(std::string_view portName) {
    if (portName.size() == 4 && portName.starts_with("COM") && portName[3] >= '1' &&
        portName[3] <= '0' + PortNameCount)
        return portName[3] - '0';
    return 0;
}

std::string_view configTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

PortsConfig parsePortsConfig(std::string_view text) {
    PortsConfig config;
    int lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = configTrimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;

        std::size_t equals = line.find('=');
        std::string_view key = configTrimmed(line.substr(0, equals));
        std::string_view value = equals == std::string_view::npos ? "" : configTrimmed(line.substr(equals + 1));
        bool isAllowance = key.ends_with(AllowanceKey);
        int n = portNumber(isAllowance ? key.substr(0, key.size() - AllowanceKey.size()) : key);
        uint32_t allowance = 0;
        if (equals == std::string_view::npos || n == 0 || value.empty() ||
            (isAllowance && !readAllowance(value, allowance))) {
            config.problems.push_back("line " + std::to_string(lineNumber) + ": " + std::string(line));
            continue;
        }
        if (isAllowance)
            config.allowanceMs[n - 1] = allowance;
        else
            config.devices[n - 1] = std::string(value);
    }
    return config;
}

std::string formatPortsConfig(const PortsConfig& config) {
    std::string text = "# Which device each port name of the window means (written by kvelt).\n";
    for (int i = 0; i < PortNameCount; ++i) {
        std::string name = "COM" + std::to_string(i + 1);
        if (!config.devices[i].empty()) text += name + "=" + config.devices[i] + "\n";
        if (config.allowanceMs[i])
            text += name + std::string(AllowanceKey) + "=" + std::to_string(*config.allowanceMs[i]) + "\n";
    }
    return text;
}

std::string_view portSourceName(PortSource source) {
    switch (source) {
        case PortSource::Given: return "given";
        case PortSource::Environment: return "environment";
        case PortSource::File: return "kvelt-ports.conf";
        case PortSource::Adapter: return "adapter";
        case PortSource::Default: return "default";
    }
    return "";
}

EnvironmentLookup systemEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
}

std::vector<std::string> serialAdapters(const DeviceTree& tree) {
    const std::string folder = "/dev/serial/by-id";
    std::vector<std::string> adapters;
    for (const std::string& name : tree.list(folder)) {
        std::string path = folder + "/" + name;
        std::optional<std::string> node = tree.linkTarget(path);
        if (!node) continue;
        std::string nodeName = baseName(*node);
        if (nodeName.starts_with("ttyUSB") || nodeName.starts_with("ttyACM")) adapters.push_back(path);
    }
    return adapters;
}

PortChoice resolvePortName(std::string_view portName, const DeviceTree& tree,
                           const PortsConfig& config, const EnvironmentLookup& environment) {
    int n = portNumber(portName);
    if (n == 0) return {std::string(portName), PortSource::Given, std::nullopt};

    PortChoice choice;
    choice.allowanceMs = config.allowanceMs[n - 1];
    if (std::optional<std::string> device = environment("KVELT_" + std::string(portName))) {
        choice.device = *device;
        choice.source = PortSource::Environment;
    } else if (!config.devices[n - 1].empty()) {
        choice.device = config.devices[n - 1];
        choice.source = PortSource::File;
    } else if (std::vector<std::string> adapters = serialAdapters(tree);
               static_cast<int>(adapters.size()) >= n) {
        choice.device = adapters[n - 1];
        choice.source = PortSource::Adapter;
    } else {
        choice.device = "/dev/ttyS" + std::to_string(n - 1);
        choice.source = PortSource::Default;
    }
    return choice;
}

PortResolver::PortResolver()
    : tree_(&systemTree_), environment_(systemEnvironment()), portsFile_(PortsFileName) {}

PortResolver::PortResolver(const DeviceTree& tree, EnvironmentLookup environment,
                           std::string portsFile)
    : tree_(&tree), environment_(std::move(environment)), portsFile_(std::move(portsFile)) {}

PortsConfig PortResolver::readPortsFile() const {
    // The file is read where it lies, not inside the device tree.
    std::ifstream in(portsFile_, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parsePortsConfig(text);
}

PortChoice PortResolver::resolve(std::string_view portName) const {
    if (runDevice_) return {*runDevice_, PortSource::Given, std::nullopt};
    return resolvePortName(portName, *tree_, readPortsFile(), environment_);
}

}  // namespace kvelt
