/*
 * Decides which device a port name such as COM2 stands for. resolvePortName tries the sources in a
 * fixed order and records the one that answered, with serialAdapters supplying the plugged-in
 * adapters. PortResolver binds it to a device tree, an environment lookup and a source of port
 * assignments, and lets a device given for the run override them all.
 */
#include "link/port_resolution.h"

#include <cstdlib>
#include <filesystem>

namespace kvelt {

namespace {

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

}  // namespace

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
        // A variable that is set but empty counts as unset, so the resolution goes on to the next
        // source.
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
        // The link's target decides whether it is an adapter, but the by-id path is what is
        // returned: it still names the same adapter after its ttyUSB number changes.
        if (nodeName.starts_with("ttyUSB") || nodeName.starts_with("ttyACM")) adapters.push_back(path);
    }
    return adapters;
}

PortChoice resolvePortName(std::string_view portName, const DeviceTree& tree,
                           const PortsConfig& config, const EnvironmentLookup& environment) {
    int n = portNumber(portName);
    if (n == 0) return {std::string(portName), PortSource::Given, std::nullopt};

    PortChoice choice;
    // The allowance comes from the ports file whichever source names the device, so COM2 set by
    // the environment still gets allowanceMs[1].
    choice.allowanceMs = config.allowanceMs[n - 1];
    if (std::optional<std::string> device = environment("KVELT_" + std::string(portName))) {
        choice.device = *device;
        choice.source = PortSource::Environment;
    } else if (!config.devices[n - 1].empty()) {
        choice.device = config.devices[n - 1];
        choice.source = PortSource::File;
    } else if (std::vector<std::string> adapters = serialAdapters(tree);
               static_cast<int>(adapters.size()) >= n) {
        // COM2 takes adapters[1] and so needs two adapters; with one plugged in it falls through
        // to /dev/ttyS1.
        choice.device = adapters[n - 1];
        choice.source = PortSource::Adapter;
    } else {
        choice.device = "/dev/ttyS" + std::to_string(n - 1);
        choice.source = PortSource::Default;
    }
    return choice;
}

PortResolver::PortResolver() : tree_(&systemTree_), environment_(systemEnvironment()) {}

// Keeps a pointer to the tree, so the tree must outlive the resolver.
PortResolver::PortResolver(const DeviceTree& tree, EnvironmentLookup environment,
                           PortsTableSource portsTable)
    : tree_(&tree), environment_(std::move(environment)), portsTable_(std::move(portsTable)) {}

PortChoice PortResolver::resolve(std::string_view portName) const {
    // Comes before any check of the name, so the ports table is not even read when a device was
    // given for the run.
    if (runDevice_) return *runDevice_;
    // Only a port name is looked up in the table; a device path is taken as it is.
    if (portNumber(portName) == 0 || !portsTable_) return resolvePortName(portName, *tree_, {}, environment_);
    return resolvePortName(portName, *tree_, portsTable_(), environment_);
}

}  // namespace kvelt
