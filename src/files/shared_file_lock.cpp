/*
 * Takes a lock on a side file before the data file is touched, then opens the data file, retrying
 * each step while another program is in the way. Both open methods go through take, which opens
 * the lock file on first use and keeps the handle for the destructor to close.
 */
#include "files/shared_file_lock.h"

#include <string_view>

#include "files/retry_while_held.h"

namespace kvelt {

SharedFileLock::SharedFileLock(FileOps& files, const PathText& dataFile)
    : files_(files), dataFile_(dataFile), path_(lockFileOf(files, dataFile)) {}

SharedFileLock::~SharedFileLock() {
    files_.closeFile(lock_);
}

PathText SharedFileLock::lockFileOf(FileOps& files, const PathText& dataFile) {
    PathText file;
    if (!dataFile.usable() || !files.followLinks(dataFile.c_str(), file)) {
        PathText none;
        none.overflowed = true;
        return none;
    }
    std::string_view whole = file.view();
    std::size_t slash = whole.rfind('/');
    std::string_view folder = slash == std::string_view::npos ? std::string_view() : whole.substr(0, slash + 1);
    std::string_view name = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    PathText lock;
    // For /a/kvelt.ini this builds /a/.kvelt.ini.lock; a bare name gets an empty folder part.
    lock.append(folder);
    lock.append(".");
    lock.append(name);
    lock.append(".lock");
    return lock;
}

bool SharedFileLock::take(Mode mode, int32_t waitMs) {
    if (lock_ == FileOps::NoFile && path_.usable()) lock_ = files_.openLockFile(path_.c_str());
    if (lock_ == FileOps::NoFile) return true;
    return retryWhileHeld(waitMs, [&] { return files_.tryLock(lock_, mode == Exclusive); });
}

FileOps::Handle SharedFileLock::openToLoad(int32_t waitMs) {
    if (!take(Shared, waitMs)) return FileOps::NoFile;
    FileOps::Handle file = FileOps::NoFile;
    // An open that fails for another reason than a holder also ends the retries, so the handle,
    // not the result of retryWhileHeld, tells success. This wait is separate from the lock's: with
    // 2000 ms each the call can take about 4 s.
    retryWhileHeld(waitMs, [&] {
        file = files_.openForReading(dataFile_.c_str());
        return file != FileOps::NoFile || !files_.heldByAnother(dataFile_.c_str());
    });
    return file;
}

bool SharedFileLock::openToSave(FileReplacement& replacement, int32_t waitMs) {
    if (!take(Exclusive, waitMs)) return false;
    bool opened = false;
    retryWhileHeld(waitMs, [&] {
        opened = replacement.open();
        return opened || !files_.heldByAnother(dataFile_.c_str());
    });
    return opened;
}

}  // namespace kvelt
