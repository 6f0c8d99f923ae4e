/*
 * Simulates a disk filling up on top of another FileOps, with one running allowance that all open
 * files draw on together. Binary writes and text appends are cut to what is left of it and then
 * lower it, so an earlier write to one file can make a later write to another come up short. All
 * other calls go straight to the wrapped object, whose handles are passed through as they are, so
 * opening, renaming or flushing still works with no room left.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file_ops.h"

namespace kvelt {

// File operations on a disk with little free room: wraps other file operations and lets
// writes and text appends put at most freeBytes in all; what exceeds it is not written
// and the call reports the shorter count. Used by tests of the disk-full paths.
class DiskFullFileOps : public FileOps {
public:
    DiskFullFileOps(FileOps& inner, std::size_t freeBytes) : inner_(inner), free_(freeBytes) {}

    // Replaces the room left rather than adding to it, so a test can fill or free the disk between
    // two steps.
    void setFreeBytes(std::size_t freeBytes) { free_ = freeBytes; }
    std::size_t freeBytes() const { return free_; }

    Handle openOrCreateFile(const char* path) override { return inner_.openOrCreateFile(path); }
    Handle createFileTruncating(const char* path) override {
        return inner_.createFileTruncating(path);
    }
    Handle openExistingFile(const char* path) override { return inner_.openExistingFile(path); }
    Handle openForReading(const char* path) override { return inner_.openForReading(path); }
    int64_t fileSize(Handle file) override { return inner_.fileSize(file); }
    bool seekTo(Handle file, int64_t offset) override { return inner_.seekTo(file, offset); }
    std::size_t readFile(Handle file, void* destination, std::size_t count) override {
        return inner_.readFile(file, destination, count);
    }
    std::size_t writeFile(Handle file, const void* source, std::size_t count) override {
        // With 10 bytes free, a write of 16 passes on 10 and leaves 0 if all are written; the next
        // write passes on a count of 0.
        std::size_t written = inner_.writeFile(file, source, count < free_ ? count : free_);
        free_ -= written;
        return written;
    }
    bool flushFile(Handle file) override { return inner_.flushFile(file); }
    void closeFile(Handle file) override { inner_.closeFile(file); }
    Handle openForAppend(const char* path) override { return inner_.openForAppend(path); }
    // The room counts characters of the text, each LF with the CR put before it.
    std::size_t appendText(Handle file, const char* text, std::size_t count) override {
        std::size_t fitting = 0;
        std::size_t used = 0;
        while (fitting < count) {
            // An LF is taken whole or not at all: with 3 free, "ab\n" stops after "ab" and leaves
            // 1.
            std::size_t need = text[fitting] == '\n' ? 2 : 1;
            if (used + need > free_) break;
            used += need;
            ++fitting;
        }
        // The result counts characters of the text, not room used: with 4 free, "ab\ncd" passes on
        // 3 characters and uses up all 4.
        std::size_t written = inner_.appendText(file, text, fitting);
        free_ -= used;
        return written;
    }
    bool fileExists(const char* path) override { return inner_.fileExists(path); }
    bool nameTaken(const char* path) override { return inner_.nameTaken(path); }
    // Removing a file gives no room back; only setFreeBytes raises the allowance.
    bool removeFile(const char* path) override { return inner_.removeFile(path); }
    bool renameFile(const char* from, const char* to) override {
        return inner_.renameFile(from, to);
    }
    bool makeFolder(const char* path) override { return inner_.makeFolder(path); }
    bool currentFolder(PathText& folder) override { return inner_.currentFolder(folder); }
    bool followLinks(const char* path, PathText& file) override {
        return inner_.followLinks(path, file);
    }
    Handle createTemporaryBeside(const char* target, PathText& temporary,
                                 bool& folderRefused) override {
        return inner_.createTemporaryBeside(target, temporary, folderRefused);
    }
    void takeOwnerAndMode(Handle replaced, Handle written) override {
        inner_.takeOwnerAndMode(replaced, written);
    }
    Handle openForRewriting(const char* path) override { return inner_.openForRewriting(path); }
    bool truncateFile(Handle file, int64_t size) override { return inner_.truncateFile(file, size); }
    bool flushFolderOf(const char* path) override { return inner_.flushFolderOf(path); }
    Handle openLockFile(const char* path) override { return inner_.openLockFile(path); }
    bool tryLock(Handle file, bool exclusive) override { return inner_.tryLock(file, exclusive); }
    bool heldByAnother(const char* path) override { return inner_.heldByAnother(path); }

private:
    // Held by reference, so the wrapped object must outlive this one.
    FileOps& inner_;
    // Unsigned, so no call may subtract more than is left; both writing calls cap their count
    // first.
    std::size_t free_;
};

}  // namespace kvelt
