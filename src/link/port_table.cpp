/*
 * Builds the table of what the COM names lead to and words its entries for the operator.
 * readPortTable lists the serial devices first, then resolves each name and matches its node
 * against that list to find a label. portMeaning falls back to the device path when no label was
 * found.
 */
#include "link/port_table.h"

#include <filesystem>

#include "link/serial_port.h"

namespace kvelt {

std::string adapterLabel(const std::string& byIdName) {
    std::string name = byIdName;
    for (std::string_view prefix : {"usb-", "pci-"})
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
    // Searches from the end, so an earlier "-if" inside the product's name survives.
    if (std::size_t at = name.rfind("-if"); at != std::string::npos) name.resize(at);
    std::size_t lastUnderscore = name.rfind('_');
    if (lastUnderscore == std::string::npos) return name;
    std::string serial = name.substr(lastUnderscore + 1);
    // "FTDI_FT232R_USB_UART_A10K3ZQ1" splits at its last underscore into product and serial. A
    // product of a single word has no underscore left and is kept whole.
    std::string product = name.substr(0, lastUnderscore);
    // The maker's name comes first; the product's words follow it.
    if (std::size_t first = product.find('_'); first != std::string::npos) product.erase(0, first + 1);
    for (char& c : product)
        if (c == '_') c = ' ';
    return product + " (" + serial + ")";
}

PortTable readPortTable(const PortResolver& resolver) {
    PortTable table;
    const DeviceTree& tree = resolver.tree();
    table.devices = listSerialDevices(tree);
    for (int i = 0; i < PortNameCount; ++i) {
        PortAssignment& port = table.ports[i];
        port.name = "COM" + std::to_string(i + 1);
        port.choice = resolver.resolve(port.name);
        // A serial server has no node in the device tree, so node and label stay empty.
        if (serialServerAddress(port.choice.device)) continue;
        // Follows a by-id link to its node, because the devices are compared by node; a path that
        // is no link stands for itself.
        port.node = tree.linkTarget(port.choice.device).value_or(port.choice.device);
        for (const SerialDevice& device : table.devices)
            if (device.node == port.node && !device.byId.empty()) port.label = adapterLabel(device.byId);
    }
    return table;
}

std::string portMeaning(const PortAssignment& port) {
    return port.name + " — " + (port.label.empty() ? port.choice.device : port.label);
}

std::string deviceHolderText(const std::optional<DeviceHolder>& holder) {
    return holder ? std::to_string(holder->pid) + " " + holder->name : "-";
}

}  // namespace kvelt
