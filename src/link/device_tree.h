#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace kvelt {

// What the port layer reads of the system's device tree (/dev, /sys, /proc, /run/lock), as
// a seam: production reads the real tree, tests a fake one built in a temporary folder.
// Paths are given as on the real system ("/dev/ttyUSB0").
class DeviceTree {
public:
    struct Status {
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        dev_t device = 0;   // the device a node stands for (st_rdev)
        dev_t volume = 0;   // where the file itself lives (st_dev)
        ino_t inode = 0;
    };

    virtual ~DeviceTree() = default;
    // Names in a folder, sorted; empty when it cannot be read.
    virtual std::vector<std::string> list(const std::string& folder) const = 0;
    // The target of a symbolic link, made absolute and normalised; nullopt if no link.
    virtual std::optional<std::string> linkTarget(const std::string& path) const = 0;
    // The file a path names, following links.
    virtual std::optional<Status> status(const std::string& path) const = 0;
    // The whole text of a small file.
    virtual std::optional<std::string> readText(const std::string& path) const = 0;
    // Whether this user may open the path for reading and writing.
    virtual bool mayOpen(const std::string& path) const = 0;
};

// The tree under a root folder: "/" for the system, a temporary folder for tests. Links
// inside it are followed within the root.
class RootedDeviceTree final : public DeviceTree {
public:
    explicit RootedDeviceTree(std::string root = "/");

    std::vector<std::string> list(const std::string& folder) const override;
    std::optional<std::string> linkTarget(const std::string& path) const override;
    std::optional<Status> status(const std::string& path) const override;
    std::optional<std::string> readText(const std::string& path) const override;
    bool mayOpen(const std::string& path) const override;

private:
    std::string onDisk(const std::string& path) const;
    std::string root_;
};

}  // namespace kvelt
