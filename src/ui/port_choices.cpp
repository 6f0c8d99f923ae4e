/*
 * Makes the texts with which the operator sees and chooses serial devices, and takes the chosen
 * entry back. The device table becomes display rows, an assignment becomes a line on its present
 * meaning, and the state and warnings of the ports file become notices. In the other direction,
 * portEntryDevice reduces the shown text to a device string, which checkPortEntry then judges. An
 * empty device string stands for the default choice and passes that check.
 */
#include "ui/port_choices.h"

#include "common/device_text.h"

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

// The result views the caller's characters, so it must not outlive them. Text made only of blanks
// comes out empty, and a carriage return is removed only at the end, where a CRLF line leaves it.
std::string_view trimmedEntry(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string_view deviceFaultText(DeviceTextFault fault) {
    switch (fault) {
        case DeviceTextFault::None:
        // checkPortEntry takes an empty text as acceptance, so each fault that must be refused
        // needs a non-empty text here.
        case DeviceTextFault::Empty: return "";
        case DeviceTextFault::ControlCharacter: return "В имени устройства есть управляющий символ.";
        case DeviceTextFault::NotAbsolute:
            return "Укажите полный путь к устройству (например /dev/ttyUSB0) или tcp:АДРЕС:ПОРТ.";
        case DeviceTextFault::ServerShape:
            return "Адрес сервера пишется как tcp:АДРЕС:ПОРТ, например tcp:192.168.1.50:4001.";
        case DeviceTextFault::ServerPortRange: return "Порт сервера — число от 1 до 65535.";
    }
    return "";
}

// Gives a phrase without a closing full stop, because portsFileNotices sets it inside a sentence
// and adds its own.
std::string lineFaultText(const PortsFileWarning& warning) {
    switch (warning.fault) {
        case PortsLineFault::NotAssignment: return "нет знака «=»";
        case PortsLineFault::UnknownName: return "имя не COM1…COM4 и не COMn.allowance-ms";
        case PortsLineFault::NoValue: return "нет значения";
        case PortsLineFault::BadAllowance:
            return "допуск — целое число миллисекунд от 0 до " + std::to_string(MaxAllowanceMs);
        case PortsLineFault::BadDevice: {
            std::string reason(deviceFaultText(warning.deviceFault));
            // The device texts are whole sentences when shown alone; without this the notice would
            // end in two full stops.
            if (reason.ends_with('.')) reason.pop_back();
            return reason;
        }
        case PortsLineFault::SetAgain: return "задано ещё раз в строке " + std::to_string(warning.laterLine);
    }
    return "";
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
        // The by-id path is preferred because it names the adapter itself, while a ttyUSB number
        // can change when devices are plugged in again. The test uses device.byId, since row.byId
        // already holds a dash when there is none.
        row.entry = device.byId.empty() ? device.node : "/dev/serial/by-id/" + device.byId;
        row.label = device.byId.empty() ? device.node : adapterLabel(device.byId);
        rows.push_back(std::move(row));
    }
    return rows;
}

// With a label the node follows it, as in "сейчас: LABEL, /dev/ttyUSB0 (по умолчанию)"; without
// one the device appears as it was chosen.
std::string currentMeaningText(const PortAssignment& port) {
    std::string device = port.label.empty() ? port.choice.device : port.label + ", " + port.node;
    return "сейчас: " + device + " (" + std::string(sourceText(port.choice.source)) + ")";
}

std::string portEntryDevice(std::string_view shown) {
    shown = trimmedEntry(shown);
    // Compared after trimming, so blanks around the default entry do not turn it into a device
    // name.
    if (shown == DefaultPortEntry) return {};
    return std::string(shown);
}

// On refusal, reason holds the sentence to show. An empty device returns before reason is touched,
// so a caller should go by the result and not by an old text in it.
bool checkPortEntry(const std::string& device, std::string& reason) {
    if (device.empty()) return true;
    reason = deviceFaultText(checkDeviceText(device));
    return reason.empty();
}

std::vector<std::string> portsFileNotices(const PortsFile& file) {
    std::vector<std::string> notices;
    switch (file.state) {
        case PortsFileState::Absent:
        case PortsFileState::Read: break;
        case PortsFileState::NotRegular: notices.push_back("kvelt-ports.conf не обычный файл и не читается."); break;
        case PortsFileState::TooLarge: notices.push_back("kvelt-ports.conf больше 64 КБ и не читается."); break;
        case PortsFileState::Unreadable: notices.push_back("kvelt-ports.conf не прочитан."); break;
    }
    for (const PortsFileWarning& warning : file.warnings)
        notices.push_back("Строка " + std::to_string(warning.line) + " «" + warning.text +
                          "» не действует: " + lineFaultText(warning) + ".");
    return notices;
}

}  // namespace kvelt
