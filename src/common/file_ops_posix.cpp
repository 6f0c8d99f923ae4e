#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <climits>
#include <cstring>
#include <string_view>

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

// Takes the lock (LOCK_EX or LOCK_SH) without waiting; closes the file and gives NoFile when
// another opener holds it or the path names another file by now.
FileOps::Handle holdOrClose(int fd, const char* path, int lock) {
    if (::flock(fd, lock | LOCK_NB) != 0 || !stillNamedBy(fd, path)) {
        ::close(fd);
        return FileOps::NoFile;
    }
    return fd;
}

// Opens with the flags and takes the exclusive lock without waiting, so that a second
// opener (in this process or another) fails while the file is held.
FileOps::Handle openHeld(const char* path, int flags) {
    int fd = ::open(path, flags | O_CLOEXEC, 0644);
    return fd < 0 ? FileOps::NoFile : holdOrClose(fd, path, LOCK_EX);
}

// The folder part of a path ("." when it has none) and the name after it.
std::string_view folderOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

std::string_view nameOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The symbolic links a path may go through before it is taken as a circle, as the system has it.
constexpr int MostLinksFollowed = 40;

bool followLinksOf(const char* path, PathText& file) {
    PathText current(path);
    for (int followed = 0; current.usable(); ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            file = current;
            return true;
        }
        if (followed == MostLinksFollowed) return false;
        char target[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
        std::string_view named(target, static_cast<std::size_t>(length));
        PathText next;
        if (!named.starts_with('/')) {
            next.append(folderOf(current.view()));
            next.append("/");
        }
        next.append(named);
        current = next;
    }
    return false;
}

// Opens an existing regular file: the path's links are followed as they stand now, the file
// found is opened without following a link put there since and without waiting (a FIFO
// would), and the descriptor must be the very file that was checked.
int openRegular(const char* path, int flags) {
    PathText file;
    if (!followLinksOf(path, file)) return -1;
    struct stat checked {};
    if (::lstat(file.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) return -1;
    int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The temporary names of a target: "~" + name + "." + process number + "." + random letters.
constexpr std::size_t RandomLetters = 8;

void appendTemporaryName(PathText& temporary, std::string_view target, pid_t process) {
    temporary.append(folderOf(target));
    temporary.append("/~");
    temporary.append(nameOf(target));
    temporary.append(".");
    char number[16];
    auto [end, error] = std::to_chars(number, number + sizeof number, process);
    temporary.append({number, static_cast<std::size_t>(end - number)});
    temporary.append(".");
    unsigned char random[RandomLetters] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // Without the system's random bytes the clock and the address still differ between tries.
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::memcpy(random, &now.tv_nsec, std::min(sizeof random, sizeof now.tv_nsec));
    }
    constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (unsigned char byte : random) temporary.append(Letters.substr(byte % Letters.size(), 1));
}

// The process number of a temporary name of target's, or 0 when the name is none of them.
// The fixed name "~" + name of earlier versions counts as left by an ended process (1 is
// never an ended one, so -1 marks it).
pid_t leftoverProcess(std::string_view entry, std::string_view targetName) {
    if (!entry.starts_with('~') || entry.substr(1, targetName.size()) != targetName) return 0;
    std::string_view rest = entry.substr(1 + targetName.size());
    if (rest.empty()) return -1;
    if (!rest.starts_with('.')) return 0;
    rest.remove_prefix(1);
    pid_t process = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), process);
    if (error != std::errc() || process <= 0 || end == rest.data() + rest.size() || *end != '.')
        return 0;
    std::string_view letters(end + 1, static_cast<std::size_t>(rest.data() + rest.size() - end - 1));
    return letters.size() == RandomLetters ? process : 0;
}

bool processHasEnded(pid_t process) {
    return process == -1 || (::kill(process, 0) != 0 && errno == ESRCH);
}

// Removes the temporary files of target that a killed run left: they are never written
// again, and a name planted there (a link too) goes with them, never followed.
void removeLeftovers(std::string_view target) {
    PathText folder(folderOf(target));
    if (!folder.usable()) return;
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return;
    int folderFd = ::dirfd(entries);
    std::string_view targetName = nameOf(target);
    while (dirent* entry = ::readdir(entries)) {
        pid_t process = leftoverProcess(entry->d_name, targetName);
        if (process != 0 && process != ::getpid() && processHasEnded(process))
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(entries);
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
    int fd = openRegular(path, O_RDWR);
    return fd < 0 ? NoFile : holdOrClose(fd, path, LOCK_EX);
}

FileOps::Handle PosixFileOps::openForReading(const char* path) {
    int fd = openRegular(path, O_RDONLY);
    return fd < 0 ? NoFile : holdOrClose(fd, path, LOCK_SH);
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

bool PosixFileOps::nameTaken(const char* path) {
    struct stat info {};
    return ::lstat(path, &info) == 0;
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

bool PosixFileOps::followLinks(const char* path, PathText& file) {
    return followLinksOf(path, file);
}

FileOps::Handle PosixFileOps::createTemporaryBeside(const char* target, PathText& temporary,
                                                   bool& folderRefused) {
    folderRefused = false;
    removeLeftovers(target);
    // A name taken since the random letters were drawn is simply passed over.
    constexpr int Tries = 16;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        PathText name;
        appendTemporaryName(name, target, ::getpid());
        if (!name.usable()) {
            folderRefused = true;
            return NoFile;
        }
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        if (errno == EEXIST) continue;
        folderRefused = errno == EACCES || errno == EPERM || errno == ENAMETOOLONG;
        return NoFile;
    }
    return NoFile;
}

void PosixFileOps::takeOwnerAndMode(Handle replaced, Handle written) {
    struct stat old {};
    if (::fstat(replaced, &old) != 0) return;
    // The owner only where the process may give files away; the group where it belongs to
    // it. Changing them may clear the set-id bits, so the mode comes last.
    if (::fchown(written, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] int groupOnly = ::fchown(written, static_cast<uid_t>(-1), old.st_gid);
    }
    [[maybe_unused]] int mode = ::fchmod(written, old.st_mode & 07777);
}

FileOps::Handle PosixFileOps::openForRewriting(const char* path) {
    int fd = openRegular(path, O_WRONLY);
    return fd < 0 ? NoFile : fd;
}

bool PosixFileOps::truncateFile(Handle file, int64_t size) {
    return ::ftruncate(file, static_cast<off_t>(size)) == 0;
}

bool PosixFileOps::flushFolderOf(const char* path) {
    PathText folder(folderOf(path));
    if (!folder.usable()) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    return flushed;
}

FileOps::Handle PosixFileOps::openLockFile(const char* path) {
    // Read access is enough to lock: a lock file made by another user is shared all the same.
    constexpr int Common = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path, O_RDWR | O_CREAT | Common, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path, O_RDONLY | Common);
    if (fd < 0) return NoFile;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return NoFile;
    }
    return fd;
}

bool PosixFileOps::tryLock(Handle file, bool exclusive) {
    int result;
    do {
        result = ::flock(file, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool PosixFileOps::heldByAnother(const char* path) {
    int fd = openRegular(path, O_RDONLY);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace kvelt
