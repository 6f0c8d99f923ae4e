#pragma once

#include <cstdint>

#include "common/file_ops.h"
#include "common/path_text.h"
#include "files/file_replacement.h"

namespace kvelt {

// Lets the programs that share a data file (kvelt.ini, kvebaza.kvb) take turns, so that no
// save undoes another's and no load sees a file being written. The lock is a small file
// beside the data file, "." + its name + ".lock", which is never replaced: every program
// locks the same file whether the data file exists yet or not. It is held shared while
// the data file is loaded, and exclusive from the re-read before a save to the rename; the
// object keeps it until it goes out of scope.
class SharedFileLock {
public:
    SharedFileLock(FileOps& files, const PathText& dataFile);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;

    // A load: the lock taken shared, then the data file opened for reading, each waited for
    // up to waitMs while another program holds it. NoFile when either could not be had.
    FileOps::Handle openToLoad(int32_t waitMs);

    // A save: the lock taken exclusive, then the replacement of the data file opened, each
    // waited for up to waitMs while another program holds it (the data file for reading
    // too: a program of another kind may hold it shared). A file that is free but cannot be
    // replaced (no write permission, a folder that takes no new file) is not waited for.
    // False when either could not be had.
    bool openToSave(FileReplacement& replacement, int32_t waitMs);

    // The lock file of a data file (its symbolic links followed); not usable when it has none.
    static PathText lockFileOf(FileOps& files, const PathText& dataFile);

private:
    enum Mode : uint8_t { Shared, Exclusive };

    // Waits up to waitMs for the lock. True when it is held, and also when no lock file can
    // be had (a folder that takes no new file, where nobody can replace the data file and its
    // own lock still guards it); false when another program held it through the wait.
    bool take(Mode mode, int32_t waitMs);

    FileOps& files_;
    PathText dataFile_;
    PathText path_;
    FileOps::Handle lock_ = FileOps::NoFile;
};

}  // namespace kvelt
