#include "files/file_replacement.h"

namespace kvelt {

PathText FileReplacement::temporaryPathFor(const PathText& target) {
    std::string_view path = target.view();
    std::size_t slash = path.rfind(PathSeparator);
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    PathText temporary(path.substr(0, nameStart));
    temporary.append("~");
    temporary.append(path.substr(nameStart));
    if (!target.usable()) temporary.overflowed = true;
    return temporary;
}

FileReplacement::FileReplacement(FileOps& files, const PathText& target)
    : files_(files), target_(target), temporary_(temporaryPathFor(target)) {}

FileReplacement::~FileReplacement() {
    discard();
}

bool FileReplacement::open() {
    if (!target_.usable() || !temporary_.usable()) return false;
    if (files_.fileExists(target_.c_str())) {
        held_ = files_.openExistingFile(target_.c_str());
        if (held_ == FileOps::NoFile) return false;
    }
    written_ = files_.createFileTruncating(temporary_.c_str());
    if (written_ == FileOps::NoFile) {
        files_.closeFile(held_);
        held_ = FileOps::NoFile;
        return false;
    }
    return true;
}

bool FileReplacement::write(const void* bytes, std::size_t count) {
    if (short_ || written_ == FileOps::NoFile) return false;
    if (files_.writeFile(written_, bytes, count) != count) short_ = true;
    return !short_;
}

FileReplacement::Result FileReplacement::finish() {
    if (written_ == FileOps::NoFile) return NotOpened;
    bool complete = !short_ && files_.flushFile(written_);
    files_.closeFile(written_);
    written_ = FileOps::NoFile;
    if (complete) complete = files_.renameFile(temporary_.c_str(), target_.c_str());
    if (!complete) files_.removeFile(temporary_.c_str());
    files_.closeFile(held_);
    held_ = FileOps::NoFile;
    return complete ? Replaced : NotWritten;
}

void FileReplacement::discard() {
    if (written_ != FileOps::NoFile) {
        files_.closeFile(written_);
        written_ = FileOps::NoFile;
        files_.removeFile(temporary_.c_str());
    }
    files_.closeFile(held_);
    held_ = FileOps::NoFile;
}

}  // namespace kvelt
