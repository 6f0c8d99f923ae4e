/*
 * Forms the program's folder and file paths from the process's current folder, with "." as the
 * fallback.
 */
#include "files/folders.h"

namespace kvelt {

namespace {

PathText currentFolderOrDot(FileOps& files) {
    PathText folder;
    if (!files.currentFolder(folder) || folder.empty()) folder = PathText(".");
    return folder;
}

}  // namespace

PathText pathInFolder(const PathText& folder, std::string_view name) {
    PathText path = folder;
    path.append(PathSeparator);
    path.append(name);
    return path;
}

void takeStartFolders(Folders& folders, FileOps& files) {
    // Comes first, since the other three paths derive from it.
    folders.startFolder = currentFolderOrDot(files);
    folders.settingsFolder = folders.startFolder;
    folders.registerFile = pathInFolder(folders.startFolder, RegisterFileName);
    folders.archiveFile = pathInFolder(folders.startFolder, ArchiveFileName);
}

void retakeSettingsFolder(Folders& folders, FileOps& files) {
    // The register and archive paths stay in the start folder even when the current folder has
    // changed.
    folders.settingsFolder = currentFolderOrDot(files);
}

}  // namespace kvelt
