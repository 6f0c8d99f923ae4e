/*
 * Creates the master and slave pair, puts the slave in raw mode and watches it with inotify.
 * open() needs its steps in this order, since the slave's name exists only after the master is set
 * up, and a failed step closes what was opened before it. Once watchFd() turns readable,
 * handleSlaveCloses() is to be called; until the notices are drained the descriptor stays
 * readable.
 */
#include "sim/pseudo_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kvelt {

namespace {

speed_t speedFor(uint32_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // Other rates, such as 300, get the 9600 setting instead of an error.
    default: return B9600;
    }
}

std::string reason(const char* what) {
    // This reads errno, so call it before close() or another call that may change it.
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool PseudoTerminal::open(uint32_t baud, std::string& error) {
    close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) {
        error = reason("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
        error = reason("pseudo-terminal set-up");
        close();
        return false;
    }
    slavePath_ = name;
    heldSlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (heldSlave_ < 0) {
        error = reason(name);
        close();
        return false;
    }
    termios settings{};
    if (tcgetattr(heldSlave_, &settings) == 0) {
        // Raw mode turns off echo, line editing and CR/LF translation, which would alter the
        // protocol's control bytes.
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        cfsetspeed(&settings, speedFor(baud));
        tcsetattr(heldSlave_, TCSANOW, &settings);
    }
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Both close events are needed, since a client may have opened the device for reading only.
    if (watch_ < 0 || inotify_add_watch(watch_, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = reason("inotify on the slave");
        close();
        return false;
    }
    return true;
}

void PseudoTerminal::handleSlaveCloses() {
    // The notices are only drained, not examined; several closes lead to one reset. The read ends
    // the loop by failing when the non-blocking queue is empty.
    alignas(inotify_event) char events[4096];
    bool closed = false;
    while (::read(watch_, events, sizeof events) > 0) closed = true;
    if (!closed) return;
    ioctl(heldSlave_, TIOCNXCL);
    tcflush(heldSlave_, TCIFLUSH);
}

void PseudoTerminal::close() {
    for (int* fd : {&watch_, &heldSlave_, &master_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    slavePath_.clear();
}

}  // namespace kvelt
