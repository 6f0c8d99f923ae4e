/*
 * Reads a device tree that may lie under a root folder, while callers use paths as on the real
 * system. onDisk adds the root just before the disk is accessed, and linkTarget returns paths
 * without it, so status can feed each target back in. What cannot be read gives an empty result or
 * false.
 */
#include "link/device_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvelt {

namespace fs = std::filesystem;

RootedDeviceTree::RootedDeviceTree(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string RootedDeviceTree::onDisk(const std::string& path) const {
    if (root_ == "/" || root_.empty()) return path;
    // With the root /tmp/t, /dev/ttyUSB0 becomes /tmp/t/dev/ttyUSB0.
    return root_ + (path.starts_with('/') ? path : "/" + path);
}

std::vector<std::string> RootedDeviceTree::list(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    // An error partway ends the loop and keeps the names read so far.
    for (fs::directory_iterator it(onDisk(folder), error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> RootedDeviceTree::linkTarget(const std::string& path) const {
    std::error_code error;
    fs::path target = fs::read_symlink(onDisk(path), error);
    if (error) return std::nullopt;
    // udev's links are relative ("../../ttyUSB0"); they resolve against the link's folder.
    if (target.is_relative()) target = fs::path(path).parent_path() / target;
    // Resolved as text, without the disk: /dev/serial/by-id/../../ttyUSB0 becomes /dev/ttyUSB0.
    return target.lexically_normal().string();
}

std::optional<DeviceTree::Status> RootedDeviceTree::status(const std::string& path) const {
    // A link's absolute target must stay inside the root; follow links by hand.
    std::string current = path;
    // The limit ends a cycle of links, which would otherwise loop forever.
    for (int hops = 0; hops < 16; ++hops) {
        std::optional<std::string> next = linkTarget(current);
        if (!next) break;
        current = *next;
    }
    struct stat info {};
    if (::stat(onDisk(current).c_str(), &info) != 0) return std::nullopt;
    return Status{info.st_mode, info.st_uid, info.st_gid, info.st_rdev, info.st_dev, info.st_ino};
}

std::optional<std::string> RootedDeviceTree::readText(const std::string& path) const {
    std::ifstream in(onDisk(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

bool RootedDeviceTree::mayOpen(const std::string& path) const {
    return ::access(onDisk(path).c_str(), R_OK | W_OK) == 0;
}

}  // namespace kvelt
