#include "link/serial_devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kvelt {

namespace {

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string firstLine(std::string text) {
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<DeviceHolder> runningProcess(const DeviceTree& tree, int pid) {
    if (pid <= 0 || pid == static_cast<int>(::getpid())) return std::nullopt;
    std::optional<std::string> comm = tree.readText("/proc/" + std::to_string(pid) + "/comm");
    if (!comm) return std::nullopt;
    return DeviceHolder{pid, firstLine(*comm)};
}

// Built-in ports are registered whether or not a chip is there; "type" 0 means none.
bool hasHardware(const DeviceTree& tree, const std::string& name) {
    std::optional<std::string> type = tree.readText("/sys/class/tty/" + name + "/type");
    return type && allDigits(firstLine(*type)) && std::atoi(type->c_str()) != 0;
}

}  // namespace

std::string ttyDriver(const DeviceTree& tree, const std::string& node) {
    // Newer kernels put a generic serial-base layer ("port", "ctrl") between the tty and
    // the chip's driver; the driver worth naming is further up.
    for (std::string_view up : {"", "/..", "/../.."}) {
        std::optional<std::string> driver =
            tree.linkTarget("/sys/class/tty/" + baseName(node) + "/device" + std::string(up) + "/driver");
        std::string name = driver ? baseName(*driver) : std::string();
        if (!name.empty() && name != "port" && name != "ctrl") return name;
    }
    return {};
}

std::optional<uint32_t> adapterLatencyMs(const DeviceTree& tree, const std::string& node) {
    std::optional<std::string> text = tree.readText("/sys/class/tty/" + baseName(node) + "/device/latency_timer");
    if (!text) return std::nullopt;
    std::string value = firstLine(*text);
    if (!allDigits(value) || value.size() > 4) return std::nullopt;
    return static_cast<uint32_t>(std::atoi(value.c_str()));
}

namespace {

// The PID a line of the kernel's lock list gives the holder of a lock on the file, or
// nothing when the line holds no lock on it: "1: FLOCK  ADVISORY  WRITE 4242 00:1a:3 0 EOF"
// names the file by the major and minor numbers (hexadecimal) of the file system it lives
// on and its inode; a process waiting for a lock ("1: -> FLOCK ...") holds none.
std::optional<std::string> lockerOf(const std::string& line, const DeviceTree::Status& target) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind == "->") return std::nullopt;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) return std::nullopt;
    if (major != ::major(target.volume) || minor != ::minor(target.volume) || inode != target.inode)
        return std::nullopt;
    return pid;
}

struct FileLocks {
    bool listed = false;                  // /proc/locks holds a lock on the file
    std::optional<DeviceHolder> holder;   // the first such lock's holder that still runs
};

FileLocks locksOn(const DeviceTree& tree, const DeviceTree::Status& target) {
    FileLocks locks;
    std::optional<std::string> text = tree.readText("/proc/locks");
    if (!text) return locks;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        std::optional<std::string> pid = lockerOf(line, target);
        if (!pid) continue;
        locks.listed = true;
        if (allDigits(*pid))
            if ((locks.holder = runningProcess(tree, std::atoi(pid->c_str())))) return locks;
    }
    return locks;
}

// Whether a process's open file holds a lock on the file: its /proc/PID/fdinfo/FD lists
// the locks of that open file, each "lock:" and a line as /proc/locks gives it.
bool holdsLock(const DeviceTree& tree, const std::string& pid, const std::string& fd, const DeviceTree::Status& target) {
    std::optional<std::string> info = tree.readText("/proc/" + pid + "/fdinfo/" + fd);
    if (!info) return false;
    std::istringstream lines(*info);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("lock:") && lockerOf(line.substr(5), target)) return true;
    return false;
}

}  // namespace

std::optional<DeviceHolder> findDeviceHolder(const DeviceTree& tree, const std::string& device) {
    std::optional<DeviceTree::Status> target = tree.status(device);
    // Whoever holds the lock keeps this program out; others may merely have it open (the
    // other end of a pseudo-terminal, a program that watches the line).
    FileLocks locks = target ? locksOn(tree, *target) : FileLocks{};
    if (locks.holder) return locks.holder;
    std::string name = baseName(tree.linkTarget(device).value_or(device));
    for (const char* folder : {"/run/lock", "/var/lock"}) {
        std::optional<std::string> lock = tree.readText(std::string(folder) + "/LCK.." + name);
        if (!lock) continue;
        std::string text = firstLine(*lock);
        text.erase(0, text.find_first_not_of(' '));
        if (allDigits(text))
            if (auto holder = runningProcess(tree, std::atoi(text.c_str()))) return holder;
    }
    if (!target) return std::nullopt;
    // A lock whose listed holder has ended (a program started by flock(1), which outlives
    // it) is held through an open file: only a process whose open file holds it is named.
    for (const std::string& pid : tree.list("/proc")) {
        if (!allDigits(pid)) continue;
        std::string fdFolder = "/proc/" + pid + "/fd";
        for (const std::string& fd : tree.list(fdFolder)) {
            std::optional<std::string> opened = tree.linkTarget(fdFolder + "/" + fd);
            if (!opened || !opened->starts_with("/dev/")) continue;
            std::optional<DeviceTree::Status> status = tree.status(*opened);
            bool same = status && (S_ISCHR(target->mode) ? S_ISCHR(status->mode) && status->device == target->device
                                                          : status->volume == target->volume &&
                                                                status->inode == target->inode);
            if (!same || (locks.listed && !holdsLock(tree, pid, fd, *target))) continue;
            if (auto holder = runningProcess(tree, std::atoi(pid.c_str()))) return holder;
        }
    }
    return std::nullopt;
}

namespace {

// The by-id name (or empty) and the node of each serial device, in the order listed.
std::vector<std::pair<std::string, std::string>> serialDeviceNames(const DeviceTree& tree) {
    std::vector<std::pair<std::string, std::string>> names;
    const std::string byIdFolder = "/dev/serial/by-id";
    for (const std::string& name : tree.list(byIdFolder))
        if (std::optional<std::string> node = tree.linkTarget(byIdFolder + "/" + name)) names.emplace_back(name, *node);

    auto listed = [&](const std::string& node) {
        return std::any_of(names.begin(), names.end(), [&](const auto& named) { return named.second == node; });
    };
    for (const std::string& name : tree.list("/dev")) {
        std::string node = "/dev/" + name;
        bool adapter = name.starts_with("ttyUSB") || name.starts_with("ttyACM");
        bool builtIn = name.starts_with("ttyS") && allDigits(name.substr(4)) && hasHardware(tree, name);
        if ((adapter || builtIn) && !listed(node)) names.emplace_back("", node);
    }
    return names;
}

}  // namespace

std::vector<SerialDevice> listSerialDevices(const DeviceTree& tree) {
    std::vector<SerialDevice> devices;
    for (auto& [byId, node] : serialDeviceNames(tree)) {
        SerialDevice device;
        device.byId = std::move(byId);
        device.node = std::move(node);
        device.driver = ttyDriver(tree, device.node);
        if (device.driver == FtdiDriver) device.latencyMs = adapterLatencyMs(tree, device.node);
        device.mayOpen = tree.mayOpen(device.node);
        device.holder = findDeviceHolder(tree, device.node);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<std::string> listSerialDeviceNodes(const DeviceTree& tree) {
    std::vector<std::string> nodes;
    for (auto& named : serialDeviceNames(tree)) nodes.push_back(std::move(named.second));
    return nodes;
}

}  // namespace kvelt
