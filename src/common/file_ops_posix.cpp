#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

#include "common/file_ops.h"

namespace kvelt {

namespace {

// True when path still names the file open as fd. A file replaced by rename while we waited
// for its lock is no longer the one the path gives; its content is out of date.
bool stillNamedBy(int fd, const char* path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Opens with the flags and takes the lock without waiting, so that a second opener (in this
// process or another) fails while the file is held.
FileOps::Handle openLocked(const char* path, int flags, int lock) {
    int fd = ::open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) return FileOps::NoFile;
    if (::flock(fd, lock | LOCK_NB) != 0 || !stillNamedBy(fd, path)) {
        ::close(fd);
        return FileOps::NoFile;
    }
    return fd;
}

FileOps::Handle openHeld(const char* path, int flags) {
    return openLocked(path, flags, LOCK_EX);
}

// Writes all of count bytes unless the disk refuses; gives the bytes written.
std::size_t writeAll(int fd, const char* source, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, source + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

FileOps::Handle PosixFileOps::openOrCreateFile(const char* path) {
    return openHeld(path, O_RDWR | O_CREAT);
}

FileOps::Handle PosixFileOps::createFileTruncating(const char* path) {
    // Truncated only once held, so a file another opener holds keeps its content.
    Handle fd = openHeld(path, O_RDWR | O_CREAT);
    if (fd == NoFile) return NoFile;
    if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return NoFile;
    }
    return fd;
}

FileOps::Handle PosixFileOps::openExistingFile(const char* path) {
    return openHeld(path, O_RDWR);
}

FileOps::Handle PosixFileOps::openForReading(const char* path) {
    return openLocked(path, O_RDONLY, LOCK_SH);
}

int64_t PosixFileOps::fileSize(Handle file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool PosixFileOps::seekTo(Handle file, int64_t offset) {
    return ::lseek(file, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::size_t PosixFileOps::readFile(Handle file, void* destination, std::size_t count) {
    char* out = static_cast<char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(file, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t PosixFileOps::writeFile(Handle file, const void* source, std::size_t count) {
    return writeAll(file, static_cast<const char*>(source), count);
}

bool PosixFileOps::flushFile(Handle file) {
    return ::fsync(file) == 0;
}

void PosixFileOps::closeFile(Handle file) {
    if (file != NoFile) ::close(file);
}

FileOps::Handle PosixFileOps::openForAppend(const char* path) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd < 0 ? NoFile : fd;
}

std::size_t PosixFileOps::appendText(Handle file, const char* text, std::size_t count) {
    // Translated in blocks; a character counts as written when all its bytes are.
    char block[1024];
    std::size_t taken = 0;
    while (taken < count) {
        std::size_t used = 0;
        std::size_t first = taken;
        while (taken < count && used + 2 <= sizeof block) {
            if (text[taken] == '\n') block[used++] = '\r';
            block[used++] = text[taken++];
        }
        std::size_t written = writeAll(file, block, used);
        if (written < used) {
            // Count the characters whose bytes all reached the file.
            std::size_t bytes = 0;
            std::size_t whole = first;
            while (whole < taken) {
                std::size_t need = text[whole] == '\n' ? 2 : 1;
                if (bytes + need > written) break;
                bytes += need;
                ++whole;
            }
            return whole;
        }
    }
    return taken;
}

bool PosixFileOps::fileExists(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFileOps::removeFile(const char* path) {
    return ::unlink(path) == 0;
}

bool PosixFileOps::renameFile(const char* from, const char* to) {
    return ::rename(from, to) == 0;
}

bool PosixFileOps::makeFolder(const char* path) {
    return ::mkdir(path, 0755) == 0;
}

bool PosixFileOps::currentFolder(PathText& folder) {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return false;
    PathText taken;
    if (!taken.append(buffer)) return false;
    folder = taken;
    return true;
}

}  // namespace kvelt
