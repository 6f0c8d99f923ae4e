/*
 * Picks the folder a program works in and moves the process into it. Relative file names resolve
 * against that folder afterwards, so this has to happen before such files are opened.
 */
#include "common/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kvelt {

std::string userProgramFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/kvelt";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/kvelt";
    return {};
}

bool enterProgramFolder(const std::string& folder, std::string& problem) {
    if (folder.empty()) {
        problem = "no folder to work in";
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Both steps share one error code, and the change is tried only after a successful creation,
    // so the message tells the first failure.
    if (!error) std::filesystem::current_path(folder, error);
    if (error) {
        problem = "cannot work in folder " + folder + ": " + error.message();
        return false;
    }
    return true;
}

bool enterUserProgramFolder(std::string& problem) {
    std::string folder = userProgramFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (folder.empty()) {
        problem = "neither XDG_DATA_HOME nor HOME names an absolute folder";
        return false;
    }
    return enterProgramFolder(folder, problem);
}

}  // namespace kvelt
