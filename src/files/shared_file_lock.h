#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "common/file_ops.h"
#include "common/path_text.h"
#include "files/file_replacement.h"

namespace kvelt {

// Lets the programs that share a data file (kvelt.ini, kvebaza.kvb) take turns, so that no
// save undoes another's and no load sees a file being written. The lock is a small file
// beside the data file, "." + its name + ".lock", which is never replaced: every program
// locks the same file whether the data file exists yet or not. It is held shared while
// the data file is loaded, and exclusive from the re-read before a save to the rename.
class SharedFileLock {
public:
    enum Mode : uint8_t { Shared, Exclusive };

    SharedFileLock(FileOps& files, const PathText& dataFile);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;

    // Waits up to waitMs for the lock. True when it is held, and also when no lock file can
    // be had (a folder that takes no new file, where nobody can replace the data file and its
    // own lock still guards it); false when another program held it through the wait.
    bool take(Mode mode, int32_t waitMs);

    // The lock file of a data file (its symbolic links followed); not usable when it has none.
    static PathText lockFileOf(FileOps& files, const PathText& dataFile);

private:
    FileOps& files_;
    FileOps::Handle lock_ = FileOps::NoFile;
    PathText path_;
};

// Tries attempt until it succeeds or waitMs have passed; another program holds a file only
// for the moment of its own load or save.
template <typename Attempt>
bool retryWhileHeld(int32_t waitMs, Attempt attempt) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(waitMs);
    while (!attempt()) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The data file opened for reading, waited for while another opener holds it for writing.
FileOps::Handle openForReadingWhenFree(FileOps& files, const PathText& path, int32_t waitMs);

// Opens the replacement of a data file, waiting while another opener holds the file (for
// reading too: a program of another kind may hold it shared). A file that is free but cannot
// be replaced (no write permission, a folder that takes no new file) is not waited for.
bool openReplacementWhenFree(FileReplacement& replacement, FileOps& files, const PathText& path,
                             int32_t waitMs);

}  // namespace kvelt
