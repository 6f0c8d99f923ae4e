#include "ui/port_choices.h"

#include "files/file_replacement.h"
#include "link/serial_port.h"

namespace kvelt {

namespace {

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

std::string_view sourceText(PortSource source) {
    switch (source) {
        case PortSource::Given: return "задан для этого запуска";
        case PortSource::Environment: return "из переменной окружения, файл не действует";
        case PortSource::File: return "из kvelt-ports.conf";
        case PortSource::Adapter: return "по порядку USB-адаптеров";
        case PortSource::Default: return "по умолчанию";
    }
    return "";
}

// The port a line of the ports file assigns a device to (1..4), or 0 for any other line.
int assignedPort(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    line = configTrimmed(line);
    std::size_t equals = line.find('=');
    if (line.starts_with('#') || equals == std::string_view::npos) return 0;
    return portNumber(configTrimmed(line.substr(0, equals)));
}

std::string assignmentLine(int index, const std::string& device) {
    return "COM" + std::to_string(index + 1) + "=" + device + "\n";
}

}  // namespace

std::vector<PortDeviceRow> portDeviceRows(const PortTable& table) {
    std::vector<PortDeviceRow> rows;
    for (const SerialDevice& device : table.devices) {
        PortDeviceRow row;
        row.node = device.node;
        row.driver = orDash(device.driver);
        row.access = device.mayOpen ? "да" : "нет";
        row.holder = deviceHolderText(device.holder);
        row.byId = orDash(device.byId);
        row.entry = device.byId.empty() ? device.node : "/dev/serial/by-id/" + device.byId;
        row.label = device.byId.empty() ? device.node : adapterLabel(device.byId);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string currentMeaningText(const PortAssignment& port) {
    std::string device = port.label.empty() ? port.choice.device : port.label + ", " + port.node;
    return "сейчас: " + device + " (" + std::string(sourceText(port.choice.source)) + ")";
}

std::string portEntryDevice(std::string_view shown) {
    shown = configTrimmed(shown);
    if (shown == DefaultPortEntry) return {};
    return std::string(shown);
}

bool checkPortEntry(const std::string& device, std::string& reason) {
    if (device.empty()) return true;
    for (char c : device)
        if (static_cast<unsigned char>(c) < 0x20) {
            reason = "В имени устройства есть управляющий символ.";
            return false;
        }
    if (std::optional<std::string_view> server = serialServerAddress(device)) {
        std::string_view address = *server;
        std::size_t colon = address.rfind(':');
        std::string_view port = colon == std::string_view::npos ? "" : address.substr(colon + 1);
        bool numeric = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos;
        if (colon == 0 || !numeric || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535 ||
            address.find(' ') != std::string_view::npos) {
            reason = "Адрес сервера пишется как tcp:АДРЕС:ПОРТ, например tcp:192.168.1.50:4001.";
            return false;
        }
        return true;
    }
    if (device.front() != '/') {
        reason = "Укажите полный путь к устройству (например /dev/ttyUSB0) или tcp:АДРЕС:ПОРТ.";
        return false;
    }
    return true;
}

std::string updatedPortsConfig(std::string_view oldText,
                               const std::array<std::string, PortNameCount>& devices) {
    if (configTrimmed(oldText).empty()) {
        PortsConfig config;
        config.devices = devices;
        return formatPortsConfig(config);
    }
    std::string text;
    std::array<bool, PortNameCount> written{};
    while (!oldText.empty()) {
        std::size_t end = oldText.find('\n');
        std::string_view line = oldText.substr(0, end == std::string_view::npos ? oldText.size() : end + 1);
        oldText.remove_prefix(line.size());
        int n = assignedPort(line);
        if (n == 0) {
            text += line;
            if (!line.ends_with('\n')) text += '\n';
            continue;
        }
        // The port's first line takes the new device, in its place; a repeated one goes.
        if (!written[n - 1] && !devices[n - 1].empty()) text += assignmentLine(n - 1, devices[n - 1]);
        written[n - 1] = true;
    }
    for (int i = 0; i < PortNameCount; ++i)
        if (!written[i] && !devices[i].empty()) text += assignmentLine(i, devices[i]);
    return text;
}

bool savePortAssignments(FileOps& files, const std::string& path,
                         const std::array<std::string, PortNameCount>& devices) {
    PathText target(path);
    if (!target.usable()) return false;
    FileReplacement replacement(files, target);
    if (!replacement.open()) return false;
    std::string oldText;
    if (FileOps::Handle held = replacement.heldFile(); held != FileOps::NoFile) {
        int64_t size = files.fileSize(held);
        if (size < 0 || !files.seekTo(held, 0)) return false;
        oldText.resize(static_cast<std::size_t>(size));
        if (files.readFile(held, oldText.data(), oldText.size()) != oldText.size()) return false;
    }
    std::string text = updatedPortsConfig(oldText, devices);
    replacement.write(text.data(), text.size());
    return replacement.finish() == FileReplacement::Replaced;
}

}  // namespace kvelt
