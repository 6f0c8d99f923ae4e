#pragma once

#include <cstddef>
#include <string_view>

#include "common/file_ops.h"
#include "common/path_text.h"

namespace kvelt {

// Replaces a data file as a whole: the new content goes to a temporary file "~" + name in
// the same folder, is brought to the disk, and only then renamed over the file. The file
// keeps its old content on every failure, and the temporary file is removed.
// A file held by another opener is not replaced (open fails).
class FileReplacement {
public:
    enum Result { Replaced, NotOpened, NotWritten };

    FileReplacement(FileOps& files, const PathText& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Holds the file (when it exists) and creates the temporary one.
    bool open();
    // False once any write came out short; later writes are then skipped.
    bool write(const void* bytes, std::size_t count);
    // Puts the new content in place, or leaves the old file and removes the temporary one.
    Result finish();

    const PathText& temporaryPath() const { return temporary_; }
    // The file being replaced, held open since open(); NoFile when it did not exist.
    FileOps::Handle heldFile() const { return held_; }

    // "~" + name in the folder of target.
    static PathText temporaryPathFor(const PathText& target);

private:
    void discard();

    FileOps& files_;
    const PathText& target_;
    PathText temporary_;
    FileOps::Handle held_ = FileOps::NoFile;
    FileOps::Handle written_ = FileOps::NoFile;
    bool short_ = false;
};

}  // namespace kvelt
