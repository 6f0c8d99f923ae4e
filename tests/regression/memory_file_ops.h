/*
 * Implements FileOps on a map from path to bytes. A handle is a number that leads to a path and a
 * position, and the bytes are looked up by path at each call, so two handles on one file see each
 * other's writes. Locking, flushing, folder creation and ownership have fixed answers. Callers may
 * fill the map before a run and read the results from it afterwards.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/file_ops.h"

namespace kvelt::fuzz {

// Files held in memory under the folder "/mem", for fuzzing the readers of the data files
// without touching the disk.
class MemoryFileOps : public FileOps {
public:
    std::map<std::string, std::vector<uint8_t>> files;

    // The two flags passed to openHandle are create and truncate, in that order.
    Handle openOrCreateFile(const char* path) override { return openHandle(path, true, false); }
    Handle createFileTruncating(const char* path) override { return openHandle(path, true, true); }
    Handle openExistingFile(const char* path) override { return openHandle(path, false, false); }
    // A handle records no access mode, so this is the same as openExistingFile.
    Handle openForReading(const char* path) override { return openHandle(path, false, false); }
    int64_t fileSize(Handle file) override {
        auto* open = find(file);
        return open ? static_cast<int64_t>(files[open->path].size()) : -1;
    }
    bool seekTo(Handle file, int64_t offset) override {
        auto* open = find(file);
        if (!open || offset < 0) return false;
        // The position may lie beyond the end. A read there gives 0 bytes, while a write fills the
        // gap with zeros: 4 bytes written at 15 into a 10-byte file make it 19 long.
        open->position = static_cast<std::size_t>(offset);
        return true;
    }
    std::size_t readFile(Handle file, void* destination, std::size_t count) override {
        auto* open = find(file);
        if (!open) return 0;
        const std::vector<uint8_t>& bytes = files[open->path];
        if (open->position >= bytes.size()) return 0;
        // Reads short at the end of the file: 5 bytes asked for at position 8 of 10 give 2.
        std::size_t n = std::min(count, bytes.size() - open->position);
        std::memcpy(destination, bytes.data() + open->position, n);
        open->position += n;
        return n;
    }
    std::size_t writeFile(Handle file, const void* source, std::size_t count) override {
        auto* open = find(file);
        if (!open) return 0;
        std::vector<uint8_t>& bytes = files[open->path];
        if (bytes.size() < open->position + count) bytes.resize(open->position + count);
        std::memcpy(bytes.data() + open->position, source, count);
        open->position += count;
        return count;
    }
    bool flushFile(Handle) override { return true; }
    void closeFile(Handle file) override { open_.erase(file); }
    Handle openForAppend(const char* path) override { return openHandle(path, true, false); }
    // Adds at the end whatever the handle's position, and turns each '\n' into "\r\n". The result
    // counts the characters given, not the bytes stored: "a\n" stores three and returns 2.
    std::size_t appendText(Handle file, const char* text, std::size_t count) override {
        auto* open = find(file);
        if (!open) return 0;
        std::vector<uint8_t>& bytes = files[open->path];
        for (std::size_t i = 0; i < count; ++i) {
            if (text[i] == '\n') bytes.push_back('\r');
            bytes.push_back(static_cast<uint8_t>(text[i]));
        }
        return count;
    }
    bool fileExists(const char* path) override { return files.count(path) != 0; }
    bool nameTaken(const char* path) override { return fileExists(path); }
    bool removeFile(const char* path) override { return files.erase(path) != 0; }
    bool renameFile(const char* from, const char* to) override {
        auto found = files.find(from);
        if (found == files.end()) return false;
        // The bytes are moved out and the old entry erased before the new one is set, so renaming
        // a file to its own name keeps its contents. An existing target is replaced.
        std::vector<uint8_t> bytes = std::move(found->second);
        files.erase(found);
        files[to] = std::move(bytes);
        return true;
    }
    bool makeFolder(const char*) override { return true; }
    bool currentFolder(PathText& folder) override {
        folder.clear();
        return folder.append("/mem");
    }
    bool followLinks(const char* path, PathText& file) override {
        file = PathText(path);
        return file.usable();
    }
    Handle createTemporaryBeside(const char* target, PathText& temporary,
                                 bool& folderRefused) override {
        folderRefused = false;
        // The name is fixed for each target, so a leftover from an earlier save is erased first.
        temporary = PathText(std::string(target) + ".tmp");
        files.erase(temporary.c_str());
        return openHandle(temporary.c_str(), true, true);
    }
    void takeOwnerAndMode(Handle, Handle) override {}
    Handle openForRewriting(const char* path) override { return openHandle(path, false, false); }
    bool truncateFile(Handle file, int64_t size) override {
        auto* open = find(file);
        if (!open || size < 0) return false;
        // Also lengthens a shorter file with zeros; the handle's position stays where it was.
        files[open->path].resize(static_cast<std::size_t>(size));
        return true;
    }
    bool flushFolderOf(const char*) override { return true; }
    // One program alone on the memory disk: nothing to take turns with.
    Handle openLockFile(const char*) override { return NoFile; }
    bool tryLock(Handle, bool) override { return true; }
    bool heldByAnother(const char*) override { return false; }

private:
    struct Open {
        std::string path;
        std::size_t position = 0;
    };
    Handle openHandle(const char* path, bool create, bool truncate) {
        if (!create && files.count(path) == 0) return NoFile;
        std::vector<uint8_t>& bytes = files[path];
        if (truncate) bytes.clear();
        Handle handle = next_++;
        open_[handle] = Open{path, 0};
        return handle;
    }
    // Gives null for a handle that is closed or was never given out, which the callers turn into
    // their failure value.
    Open* find(Handle file) {
        auto found = open_.find(file);
        return found == open_.end() ? nullptr : &found->second;
    }
    std::map<Handle, Open> open_;
    // Only counts up, so the number of a closed handle is not given to a later file.
    Handle next_ = 3;
};

}  // namespace kvelt::fuzz
