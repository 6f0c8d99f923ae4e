#pragma once

#include <cstddef>
#include <cstdint>

#include "common/path_text.h"

namespace kvelt {

// The file and folder operations of the program, behind one seam: production code uses
// PosixFileOps, tests wrap it to make writes come out short (a full disk).
// Paths are zero-terminated code page 1251 texts. No operation shows a message; callers do.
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
    // Opens an existing file for reading and writing, not shared; never creates one.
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
    virtual bool removeFile(const char* path) = 0;
    // Renames from over to, replacing a file of that name in one step.
    virtual bool renameFile(const char* from, const char* to) = 0;
    // False when the folder could not be made (also when it exists already).
    virtual bool makeFolder(const char* path) = 0;
    // The process's current folder; false when it cannot be had or does not fit.
    virtual bool currentFolder(PathText& folder) = 0;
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
    bool removeFile(const char* path) override;
    bool renameFile(const char* from, const char* to) override;
    bool makeFolder(const char* path) override;
    bool currentFolder(PathText& folder) override;
};

}  // namespace kvelt
