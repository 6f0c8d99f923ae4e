#include "files/file_replacement.h"

namespace kvelt {

FileReplacement::FileReplacement(FileOps& files, const PathText& target)
    : files_(files), target_(target) {}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::open(Existing existing) {
    if (!target_.usable() || !files_.followLinks(target_.c_str(), file_)) return false;
    if (files_.fileExists(file_.c_str())) {
        held_ = files_.openExistingFile(file_.c_str());
        if (held_ == FileOps::NoFile) return false;
    } else if (existing == MustExist ||
               (files_.nameTaken(file_.c_str()) && !files_.fileExists(file_.c_str()))) {
        // Missing, or taken by what is no regular file (a FIFO, a device, a folder): never
        // replaced by one. A regular file another program has just made is replaced as
        // any other, hence the second look after the name was found taken.
        return false;
    }
    bool folderRefused = false;
    written_ = files_.createTemporaryBeside(file_.c_str(), temporary_, folderRefused);
    if (written_ != FileOps::NoFile) {
        if (held_ != FileOps::NoFile) files_.takeOwnerAndMode(held_, written_);
        return true;
    }
    temporary_.clear();
    if (folderRefused && held_ != FileOps::NoFile) {
        written_ = files_.openForRewriting(file_.c_str());
        inPlace_ = written_ != FileOps::NoFile;
    }
    if (written_ == FileOps::NoFile) discard();
    return written_ != FileOps::NoFile;
}

bool FileReplacement::write(const void* bytes, std::size_t count) {
    if (short_ || written_ == FileOps::NoFile) return false;
    std::size_t done = files_.writeFile(written_, bytes, count);
    writtenBytes_ += static_cast<int64_t>(done);
    if (done != count) short_ = true;
    return !short_;
}

FileReplacement::Result FileReplacement::finish() {
    if (written_ == FileOps::NoFile) return NotOpened;
    // In place, the old bytes beyond the new content go; the file keeps what was written
    // when the disk refused the rest.
    bool complete = !short_ && (!inPlace_ || files_.truncateFile(written_, writtenBytes_)) &&
                    files_.flushFile(written_);
    files_.closeFile(written_);
    written_ = FileOps::NoFile;
    if (!inPlace_) {
        if (complete) complete = files_.renameFile(temporary_.c_str(), file_.c_str());
        if (complete) {
            files_.flushFolderOf(file_.c_str());
        } else {
            files_.removeFile(temporary_.c_str());
        }
    }
    files_.closeFile(held_);
    held_ = FileOps::NoFile;
    return complete ? Replaced : NotWritten;
}

void FileReplacement::discard() {
    if (written_ != FileOps::NoFile) {
        files_.closeFile(written_);
        written_ = FileOps::NoFile;
        if (!inPlace_) files_.removeFile(temporary_.c_str());
    }
    files_.closeFile(held_);
    held_ = FileOps::NoFile;
}

}  // namespace kvelt
