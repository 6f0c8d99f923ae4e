#pragma once

#include <cstddef>
#include <cstdint>

#include "common/path_text.h"

namespace kvelt {

// The file and folder operations of the program, behind one seam: production code uses
// PosixFileOps, tests wrap it to make writes come out short (a full disk).
// Paths are zero-terminated and in the file system's encoding, as the system calls take
// them. No operation shows a message; callers do.
class FileOps {
public:
    using Handle = int;
    static constexpr Handle NoFile = -1;

    virtual ~FileOps() = default;

    // Opens for reading and writing, not shared with other openers (a second opener fails),
    // creating the file when it does not exist. NoFile on failure.
    virtual Handle openOrCreateFile(const char* path) = 0;
    // As openOrCreateFile, and an existing file is truncated to length 0 once it is held.
    virtual Handle createFileTruncating(const char* path) = 0;
    // Opens an existing regular file for reading and writing, not shared; never creates one.
    // A FIFO, socket or device is refused without being waited on; a symbolic link is
    // followed only as it stood when checked, never one put in its place afterwards.
    virtual Handle openExistingFile(const char* path) = 0;
    // Opens an existing file for reading only, shared with other readers; fails at once
    // (NoFile) while a writer holds it. Never creates one.
    virtual Handle openForReading(const char* path) = 0;

    // Size in bytes, or -1.
    virtual int64_t fileSize(Handle file) = 0;
    // Moves the position for the next read or write; false on failure.
    virtual bool seekTo(Handle file, int64_t offset) = 0;
    // Bytes read (fewer at the end of the file or on failure).
    virtual std::size_t readFile(Handle file, void* destination, std::size_t count) = 0;
    // Bytes written (fewer when the disk is full or on failure).
    virtual std::size_t writeFile(Handle file, const void* source, std::size_t count) = 0;
    // Brings what was written to the disk; false on failure.
    virtual bool flushFile(Handle file) = 0;
    // Closing NoFile does nothing.
    virtual void closeFile(Handle file) = 0;

    // Opens for appending in text mode, creating the file when missing. Shared: other
    // programs may read the file between appends.
    virtual Handle openForAppend(const char* path) = 0;
    // Appends text in text mode: every LF reaches the disk as CR LF, other bytes (CR too)
    // as they are. Gives how many characters of text were written whole.
    virtual std::size_t appendText(Handle file, const char* text, std::size_t count) = 0;

    virtual bool fileExists(const char* path) = 0;
    // Whether anything of that name is there: a file of any kind, a folder, a link (one that
    // leads nowhere too).
    virtual bool nameTaken(const char* path) = 0;
    virtual bool removeFile(const char* path) = 0;
    // Renames from over to, replacing a file of that name in one step.
    virtual bool renameFile(const char* from, const char* to) = 0;
    // False when the folder could not be made (also when it exists already).
    virtual bool makeFolder(const char* path) = 0;
    // The process's current folder; false when it cannot be had or does not fit.
    virtual bool currentFolder(PathText& folder) = 0;

    // What replacing a file needs beyond the above.
    // The file that path names once its symbolic links are followed: path itself when it is
    // no link, also when nothing of that name exists yet. False when the links go round in
    // a circle or the result does not fit.
    virtual bool followLinks(const char* path, PathText& file) = 0;
    // Creates a new file in the folder of target, named "~" + target's name + "." + a suffix
    // no other file has, never through a symbolic link; first removes the leftovers of such
    // names that programs which have ended left behind. NoFile on failure, with folderRefused
    // set when the folder takes no new file (no permission, a name too long).
    virtual Handle createTemporaryBeside(const char* target, PathText& temporary,
                                         bool& folderRefused) = 0;
    // The file written gives itself the permission bits of the one it replaces, and its owner
    // and group where the process may.
    virtual void takeOwnerAndMode(Handle replaced, Handle written) = 0;
    // Opens an existing regular file for writing over its content in place, never through a
    // link and not held (the caller holds the file already).
    virtual Handle openForRewriting(const char* path) = 0;
    // Cuts or extends the file to size bytes; false on failure.
    virtual bool truncateFile(Handle file, int64_t size) = 0;
    // Brings the names in the folder of path (a rename) to the disk; false on failure.
    virtual bool flushFolderOf(const char* path) = 0;

    // What programs sharing a data file need to take turns.
    // The lock file at path: the existing regular file, or a new one made, never through a
    // symbolic link and without waiting on a FIFO. Lock files are never replaced, so every
    // program locks the same file. NoFile when none can be had (a folder that takes no new
    // file, a name planted there that is no regular file).
    virtual Handle openLockFile(const char* path) = 0;
    // Takes a lock on an open file without waiting: shared (with other shared holders) or
    // exclusive. False while another opener holds it otherwise. Closing the file releases it.
    virtual bool tryLock(Handle file, bool exclusive) = 0;
    // True when another opener holds the regular file at path (for reading or for writing),
    // so that it cannot be taken whole now; false when it is free or cannot be opened at all.
    virtual bool heldByAnother(const char* path) = 0;
};

// The production implementation on POSIX (open, flock, write, fsync, rename, mkdir, getcwd).
class PosixFileOps : public FileOps {
public:
    Handle openOrCreateFile(const char* path) override;
    Handle createFileTruncating(const char* path) override;
    Handle openExistingFile(const char* path) override;
    Handle openForReading(const char* path) override;
    int64_t fileSize(Handle file) override;
    bool seekTo(Handle file, int64_t offset) override;
    std::size_t readFile(Handle file, void* destination, std::size_t count) override;
    std::size_t writeFile(Handle file, const void* source, std::size_t count) override;
    bool flushFile(Handle file) override;
    void closeFile(Handle file) override;
    Handle openForAppend(const char* path) override;
    std::size_t appendText(Handle file, const char* text, std::size_t count) override;
    bool fileExists(const char* path) override;
    bool nameTaken(const char* path) override;
    bool removeFile(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    bool makeFolder(const char* path) override;
    bool currentFolder(PathText& folder) override;
    bool followLinks(const char* path, PathText& file) override;
    Handle createTemporaryBeside(const char* target, PathText& temporary,
                                 bool& folderRefused) override;
    void takeOwnerAndMode(Handle replaced, Handle written) override;
    Handle openForRewriting(const char* path) override;
    bool truncateFile(Handle file, int64_t size) override;
    bool flushFolderOf(const char* path) override;
    Handle openLockFile(const char* path) override;
    bool tryLock(Handle file, bool exclusive) override;
    bool heldByAnother(const char* path) override;
};

}  // namespace kvelt
