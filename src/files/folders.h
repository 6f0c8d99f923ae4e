#pragma once

#include <string_view>

#include "common/file_ops.h"
#include "common/path_text.h"

namespace kvelt {

// The folders the program keeps for its run.
struct Folders {
    PathText startFolder;     // the process's current folder at start-up
    PathText settingsFolder;  // where kvelt.ini is written; re-taken by every read command
    PathText registerFile;    // kvebaza.kvb in startFolder, formed once at start-up
    PathText archiveFile;     // the readings archive beside it, formed with it
    PathText dayFolder;       // the day folder of the last read command; empty before it
};

inline constexpr std::string_view SettingsFileName = "kvelt.ini";
inline constexpr std::string_view RegisterFileName = "kvebaza.kvb";
inline constexpr std::string_view ProtocolFileName = "Protocol";
inline constexpr std::string_view ArchiveFileName = "kvelt-archive.sqlite";

// At start-up: startFolder and settingsFolder := the process's current folder, and the
// paths of the register and the archive are formed. A current folder that cannot be had or
// does not fit a path is taken as "." (the same folder, named relatively).
void takeStartFolders(Folders& folders, FileOps& files);

// settingsFolder := the process's current folder (the read command, before it saves).
void retakeSettingsFolder(Folders& folders, FileOps& files);

// folder + "/" + name; the result is marked overflowed when it does not fit.
PathText pathInFolder(const PathText& folder, std::string_view name);

}  // namespace kvelt
