#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file_ops.h"
#include "common/path_text.h"

namespace kvelt {

// Replaces a data file as a whole, keeping what the file is to those who share it:
// - a symbolic link is followed, and the file it names is replaced; the link stays;
// - the new content goes to a temporary file of a name no other file has, in the folder of
//   the file, created anew (never through a link planted there); it takes the old file's
//   permission bits, and its owner and group where the process may; it is brought to the
//   disk, renamed over the file, and the folder is brought to the disk after it;
// - when the folder takes no new file but the old file can be written, the content is
//   written over the old file in place and cut to its length;
// - on every failure the file keeps its old content (in place: what was written of the
//   new), and the temporary file is removed.
// A file held by another opener, or a name that is no regular file, is not replaced (open
// fails).
class FileReplacement {
public:
    enum Result { Replaced, NotOpened, NotWritten };
    // Whether open() may make the file when it does not exist yet.
    enum Existing { MayBeNew, MustExist };

    FileReplacement(FileOps& files, const PathText& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Holds the file (when it exists) and prepares where the new content goes.
    bool open(Existing existing = MayBeNew);
    // False once any write came out short; later writes are then skipped.
    bool write(const void* bytes, std::size_t count);
    // Puts the new content in place, or leaves the old file and removes the temporary one.
    Result finish();

    // The file being replaced, held open since open(); NoFile when it did not exist.
    FileOps::Handle heldFile() const { return held_; }
    // The new content is written over the old file itself (the folder took no new file).
    bool writesInPlace() const { return inPlace_; }

private:
    void discard();

    FileOps& files_;
    const PathText& target_;
    PathText file_;       // target_ with its links followed
    PathText temporary_;  // empty when writing in place
    FileOps::Handle held_ = FileOps::NoFile;
    FileOps::Handle written_ = FileOps::NoFile;
    int64_t writtenBytes_ = 0;
    bool inPlace_ = false;
    bool short_ = false;
};

}  // namespace kvelt
