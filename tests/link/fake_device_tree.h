/*
 * Makes a uniquely named folder under the system's temporary directory, fills it with files and
 * symbolic links on request, and offers a RootedDeviceTree built on it. Paths given to the helpers
 * carry no leading slash, while the tree is asked for absolute ones such as /dev/ttyUSB0. The
 * folder is deleted with the object, so the reference from tree() must not outlive it.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "link/device_tree.h"

namespace kvelt::test {

// A device tree in a temporary folder, laid out as udev and sysfs lay out the real one.
class FakeDeviceTree {
public:
    FakeDeviceTree() : folder_(madeFolder()), tree_(folder_) {}
    ~FakeDeviceTree() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    // /dev/NODE, and its driver under /sys/class/tty.
    void addNode(const std::string& node, const std::string& driver = "") {
        write("dev/" + node, "");
        if (!driver.empty()) {
            std::filesystem::create_directories(std::filesystem::path(folder_) / ("sys/bus/usb-serial/drivers/" + driver));
            // A relative target is resolved from the link's own folder: four steps up from
            // sys/class/tty/ttyUSB0/device is sys.
            link("../../../../bus/usb-serial/drivers/" + driver, "sys/class/tty/" + node + "/device/driver");
        }
    }
    // /dev/serial/by-id/NAME -> ../../NODE, as udev makes it.
    void addById(const std::string& name, const std::string& node) {
        link("../../" + node, "dev/serial/by-id/" + name);
    }
    void write(const std::string& path, const std::string& text) {
        std::filesystem::path onDisk = std::filesystem::path(folder_) / path;
        std::filesystem::create_directories(onDisk.parent_path());
        // An existing file is truncated, so writing again replaces its text.
        std::ofstream(onDisk) << text;
    }
    void link(const std::string& target, const std::string& path) {
        std::filesystem::path onDisk = std::filesystem::path(folder_) / path;
        std::filesystem::create_directories(onDisk.parent_path());
        std::filesystem::create_symlink(target, onDisk);
    }
    std::string onDisk(const std::string& path) const { return folder_ + "/" + path; }
    const DeviceTree& tree() const { return tree_; }

private:
    static std::string madeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvelt-devices-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        return pattern;
    }

    // Members are built in declaration order, and tree_ needs the finished path.
    std::string folder_;
    RootedDeviceTree tree_;
};

}  // namespace kvelt::test
