#pragma once

#include <cstring>
#include <string>

#include "common/file_ops.h"

namespace kvelt::test {

// The real disk, with one file that this user may read but not change (no write permission
// on it, which tests running as root cannot get from the file system), and reads that can
// be made to come out short.
class RefusingDisk : public PosixFileOps {
public:
    std::string readOnlyFile;  // opened for writing or removed: refused
    bool removalRefused = false;
    bool shortReads = false;   // every read gives half of what was asked

    Handle openOrCreateFile(const char* path) override {
        return refused(path) ? NoFile : PosixFileOps::openOrCreateFile(path);
    }
    Handle createFileTruncating(const char* path) override {
        return refused(path) ? NoFile : PosixFileOps::createFileTruncating(path);
    }
    Handle openExistingFile(const char* path) override {
        return refused(path) ? NoFile : PosixFileOps::openExistingFile(path);
    }
    bool removeFile(const char* path) override {
        return refused(path) || removalRefused ? false : PosixFileOps::removeFile(path);
    }
    bool renameFile(const char* from, const char* to) override {
        return refused(to) ? false : PosixFileOps::renameFile(from, to);
    }
    std::size_t readFile(Handle file, void* destination, std::size_t count) override {
        return PosixFileOps::readFile(file, destination, shortReads ? count / 2 : count);
    }

private:
    bool refused(const char* path) const { return !readOnlyFile.empty() && readOnlyFile == path; }
};

}  // namespace kvelt::test
