/*
 * Makes opening a port fail in many ways and checks the cause, the process named as holder and the
 * Russian text shown to the operator. Some tests pass an errno and a fake device tree straight to
 * the diagnosis; others open real pseudo-terminals, files and sockets, with child processes as
 * holders or as a user without rights. The children report through a pipe, so the parent goes on
 * once the device has been tried. Failure texts are in CP1251 and are converted before they are
 * compared with the UTF-8 literals.
 */
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "common/cp1251.h"
#include "link/exchange.h"
#include "link/fake_device_tree.h"
#include "link/link_fakes.h"
#include "link/port_failure.h"
#include "link/serial_port.h"

namespace kvelt {
namespace {

// The cause line a real port gives for the device, in UTF-8.
std::string causeOf(SerialPort& port, const std::string& device) {
    // openFailure() tells about the open just tried, so the failed open has to come first.
    EXPECT_FALSE(port.open(device));
    return cp1251ToUtf8(portFailureText(port.openFailure()));
}

// A pseudo-terminal slave nobody holds.
struct FreePty {
    // The slave cannot be opened before unlockpt. ptsname returns a buffer that a later call may
    // overwrite, so the name is copied into path. The master stays open for the object's lifetime,
    // since the slave is of no use once it is closed.
    FreePty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        path = ptsname(master);
    }
    ~FreePty() { ::close(master); }
    int master = -1;
    std::string path;
};

TEST(PortFailure, MissingDeviceNamesTheDevicesThatExist) {
    test::FakeDeviceTree devices;
    // The tree is still empty here, hence the ending that no serial devices were found.
    EXPECT_EQ(cp1251ToUtf8(portFailureText(diagnoseDeviceFailure(devices.tree(), "/dev/ttyUSB3", ENOENT))),
              "Нет устройства /dev/ttyUSB3 (No such file or directory); последовательных устройств не найдено");
    devices.addNode("ttyUSB0", "ftdi_sio");
    devices.addNode("ttyACM1", "cdc_acm");
    // ENXIO counts as a missing device just as ENOENT does, and only the system's text differs.
    // The devices come out sorted, not in the order they were added.
    EXPECT_EQ(cp1251ToUtf8(portFailureText(diagnoseDeviceFailure(devices.tree(), "/dev/ttyUSB3", ENXIO))),
              "Нет устройства /dev/ttyUSB3 (No such device or address); есть: /dev/ttyACM1, /dev/ttyUSB0");

    auto port = makeLineSerialPort();
    // If the open succeeded after all, None is compared with Missing and the test fails without
    // consulting openFailure().
    EXPECT_EQ(port->open("/nonexistent/kvelt-line") ? PortFailureCause::None : port->openFailure().cause,
              PortFailureCause::Missing);
}

TEST(PortFailure, NotASerialDevice) {
    test::FakeDeviceTree folder;
    folder.write("plain", "text");
    std::string file = folder.onDisk("plain");
    auto port = makeLineSerialPort();
    // Both the plain file and /dev/null can be opened; it is the terminal request that fails on
    // them, with ENOTTY, whose text stands in the brackets.
    EXPECT_EQ(causeOf(*port, file), file + " не последовательный порт (Inappropriate ioctl for device)");
    EXPECT_EQ(causeOf(*port, "/dev/null"), "/dev/null не последовательный порт (Inappropriate ioctl for device)");
}

// A user without the right to the device: as root, a child process that has given up root;
// otherwise this user on a device it has no right to.
TEST(PortFailure, PermissionNamesTheGroupAndTheCommandThatAddsTheUser) {
    FreePty line;
    // Root passes over permission bits, so a refusal can be had only from a process that is not
    // root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(line.path.c_str(), 0, 20), 0);  // dialout on Debian
    }
    // With 0660 the child is neither owner nor in the group and is refused. For an ordinary user,
    // who owns the terminal, mode 0 takes away the owner's right too.
    ASSERT_EQ(::chmod(line.path.c_str(), root ? 0660 : 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(line.path.c_str(), &info), 0);
    // A group without an entry in the group database is named by its number.
    std::string groupName = ::getgrgid(info.st_gid) ? ::getgrgid(info.st_gid)->gr_name : std::to_string(info.st_gid);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: dropping the extra groups and changing the group both need root,
        // which setuid gives up for good. That is also why it happens in a child and not in the
        // test process. A failure exits with 2, which the parent's check of the exit status
        // catches.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        auto port = makePosixSerialPort();
        std::string text = port->open(line.path) ? "opened" : portFailureText(port->openFailure());
        (void)!::write(pipeFds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[512];
    // The loop ends at end of file, which comes once no process holds the write end. The parent
    // must therefore close its own copy first, or it would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    text = cp1251ToUtf8(text);
    EXPECT_NE(text.find("Нет прав на " + line.path + " (Permission denied)"), std::string::npos) << text;
    // The space after the group makes the name match whole; the user name that follows it is not
    // compared.
    EXPECT_NE(text.find("sudo usermod -aG " + groupName + " "), std::string::npos) << text;
}

TEST(PortFailure, BusyNamesTheProcessThatHoldsTheDevice) {
    FreePty line;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto port = makePosixSerialPort();
        // The port object stays in scope while the child pauses, so the device remains held until
        // the kill.
        char ok = port->open(line.path) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the child has tried its open. Without this the parent could get to the device
    // first and find it free.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, '1');

    auto port = makeLineSerialPort();
    EXPECT_FALSE(port->open(line.path));
    // The failure is fetched while the holder still runs. The kill comes before the assertions
    // below, because a failed ASSERT leaves the test at once and would leave the child waiting.
    PortFailure failure = port->openFailure();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(failure.cause, PortFailureCause::Busy);
    ASSERT_TRUE(failure.holder.has_value());
    EXPECT_EQ(failure.holder->pid, holder);
    EXPECT_EQ(cp1251ToUtf8(portFailureText(failure)),
              line.path + " занят другой программой: PID " + std::to_string(holder) + " (" + failure.holder->name + ")");
    EXPECT_FALSE(failure.holder->name.empty());
}

TEST(PortFailure, LockFileNamesTheHolder) {
    test::FakeDeviceTree devices;
    devices.addNode("ttyUSB0", "ftdi_sio");
    // The PID is padded with spaces and ends in a newline, and both have to be dropped to get
    // 4242. The process name then comes from that PID's comm file, again without its newline.
    devices.write("run/lock/LCK..ttyUSB0", "      4242\n");
    devices.write("proc/4242/comm", "minicom\n");
    PortFailure failure = diagnoseDeviceFailure(devices.tree(), "/dev/ttyUSB0", EBUSY);
    EXPECT_EQ(cp1251ToUtf8(portFailureText(failure)), "/dev/ttyUSB0 занят другой программой: PID 4242 (minicom)");
}

// A device tree with /dev/ttyUSB0 open in a program at the other end of the line (PID 100)
// and in a program started under a lock (PID 200), and a table of the system's locks: the
// holder of a lock on the device is named; while a lock is listed whose holder has ended,
// only a program whose open file holds it; one that merely has the device open only when
// no lock is listed.
TEST(PortFailure, BusyNamesTheLockHolderBeforeAProgramThatHasTheDeviceOpen) {
    test::FakeDeviceTree devices;
    devices.addNode("ttyUSB0", "ftdi_sio");
    devices.link("/dev/ttyUSB0", "proc/100/fd/3");
    devices.write("proc/100/comm", "kvelt-meter-sim\n");
    devices.link("/dev/ttyUSB0", "proc/200/fd/4");
    devices.write("proc/200/comm", "sleep\n");
    devices.write("proc/4242/comm", "line-holder\n");
    // The lock table names a file by device number and inode, not by path, so the fake table needs
    // the real numbers of the file that stands for the node.
    struct stat node {};
    ASSERT_EQ(::stat(devices.onDisk("dev/ttyUSB0").c_str(), &node), 0);
    // Writes a file as /proc/locks does: major and minor in hexadecimal, the inode in decimal.
    // Major 8, minor 1 and inode 131 give "08:01:131".
    auto file = [&](unsigned major, unsigned long long inode) {
        char text[64];
        std::snprintf(text, sizeof text, "%02x:%02x:%llu", major, ::minor(node.st_dev), inode);
        return std::string(text);
    };
    const std::string device = file(::major(node.st_dev), node.st_ino);
    const std::string otherFile = file(::major(node.st_dev), node.st_ino + 1);
    const std::string otherVolume = file(::major(node.st_dev) + 1, node.st_ino);
    // No process 5151 exists in the fake tree, so this is a lock whose listed owner has gone.
    const std::string endedHolder = "1: FLOCK  ADVISORY  WRITE 5151 " + device + " 0 EOF\n";

    struct Case {
        const char* what;
        std::string locks;
        std::string lockOfPid200;  // the locks its open file holds, as its fdinfo lists them
        int holder;                // 0: nobody named
    };
    // Where no lock on the device is held, the answer falls to PID 100, which has it open; the
    // arrow in "1: ->" marks a process that waits and holds nothing. With the ended owner 5151,
    // PID 200 is named when its fdinfo repeats the lock. Otherwise nobody is: some program does
    // hold a lock, and naming PID 100 would blame one that may merely have the device open.
    const Case cases[] = {
        {"a lock on the device", "1: FLOCK  ADVISORY  WRITE 4242 " + device + " 0 EOF\n", "", 4242},
        {"among locks on other files",
         "1: POSIX  ADVISORY  WRITE 77 " + otherFile + " 0 EOF\n2: POSIX  ADVISORY  WRITE 4242 " + device +
             " 0 EOF\n",
         "", 4242},
        {"no locks", "", "", 100},
        {"a lock on another file", "1: FLOCK  ADVISORY  WRITE 4242 " + otherFile + " 0 EOF\n", "", 100},
        {"the same inode on another file system", "1: FLOCK  ADVISORY  WRITE 4242 " + otherVolume + " 0 EOF\n",
         "", 100},
        {"a program waiting for the lock", "1: -> FLOCK  ADVISORY  WRITE 4242 " + device + " 0 EOF\n", "", 100},
        {"a holder that has ended, its lock held on", endedHolder, "lock:\t" + endedHolder, 200},
        {"a holder that has ended, no open file showing its lock", endedHolder, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are overwritten for each case, so nothing is left over from the one before.
        devices.write("proc/locks", c.locks);
        devices.write("proc/200/fdinfo/4", "pos:\t0\nflags:\t0100002\n" + c.lockOfPid200);
        PortFailure failure = diagnoseDeviceFailure(devices.tree(), "/dev/ttyUSB0", EWOULDBLOCK);
        EXPECT_EQ(failure.holder ? failure.holder->pid : 0, c.holder);
        if (failure.holder)
            EXPECT_EQ(failure.holder->name, c.holder == 4242 ? "line-holder" : c.holder == 200 ? "sleep" : "kvelt-meter-sim");
    }
}

// A child of this test under a name of its own (its comm), holding the pseudo-terminal's
// slave open and, when asked, locked; it waits until killed.
class PtyHolder {
public:
    // Returns once the child has reported, so holding() is settled by then. The name may have at
    // most 15 characters, the kernel's limit for comm; "pty-lock-holder" uses them all.
    PtyHolder(const std::string& device, const char* name, bool lock) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, name);
            int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
            // LOCK_NB makes a lock held elsewhere answer '0' at once instead of blocking the
            // child, and with it the parent's read. The descriptor is left open on purpose, since
            // the lock lasts as long as it does.
            char ok = fd >= 0 && (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char ok = 0;
        // A child that dies before writing gives end of file, so read returns 0 and holding_ stays
        // false; a failed fork is caught by the first test.
        holding_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~PtyHolder() {
        // pid_ is -1 when the pipe or the fork failed, and kill with -1 would signal every process
        // this user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and wait for the same child twice.
    PtyHolder(const PtyHolder&) = delete;
    PtyHolder& operator=(const PtyHolder&) = delete;

    pid_t pid() const { return pid_; }
    bool holding() const { return holding_; }

private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

// The other end of a pseudo-terminal (a simulator, a terminal program) has it open first; a
// later program locks it. The busy port names the one with the lock.
TEST(PortFailure, BusyPseudoTerminalNamesTheProgramWithTheLockNotTheOtherEnd) {
    FreePty line;
    PtyHolder otherEnd(line.path, "pty-other-end", false);
    PtyHolder locker(line.path, "pty-lock-holder", true);
    // Both children must be in place before the port is tried; otherwise the named holder would
    // prove nothing about the choice between them.
    ASSERT_TRUE(otherEnd.holding());
    ASSERT_TRUE(locker.holding());

    auto port = makeLineSerialPort();
    ASSERT_FALSE(port->open(line.path));
    PortFailure failure = port->openFailure();
    EXPECT_EQ(failure.cause, PortFailureCause::Busy);
    ASSERT_TRUE(failure.holder.has_value());
    EXPECT_EQ(failure.holder->pid, locker.pid());
    EXPECT_EQ(failure.holder->name, "pty-lock-holder");
    EXPECT_EQ(cp1251ToUtf8(portFailureText(failure)),
              line.path + " занят другой программой: PID " + std::to_string(locker.pid()) + " (pty-lock-holder)");
}

// A device tree that counts the lookups of a device's holder: its lock files and /proc.
class HolderLookupCounter final : public DeviceTree {
public:
    // Keeps a reference, so the inner tree must outlive the counter.
    explicit HolderLookupCounter(const DeviceTree& inner) : inner_(inner) {}
    std::vector<std::string> list(const std::string& folder) const override {
        count(folder);
        return inner_.list(folder);
    }
    std::optional<std::string> linkTarget(const std::string& path) const override { return inner_.linkTarget(path); }
    std::optional<Status> status(const std::string& path) const override { return inner_.status(path); }
    std::optional<std::string> readText(const std::string& path) const override {
        count(path);
        return inner_.readText(path);
    }
    bool mayOpen(const std::string& path) const override { return inner_.mayOpen(path); }
    // Mutable because the tree's methods are const, yet have to count.
    mutable int lookups = 0;

private:
    void count(const std::string& path) const {
        // Counted are listings and file reads below these folders; linkTarget, status and mayOpen
        // pass through uncounted.
        if (path.starts_with("/proc") || path.starts_with("/run/lock") || path.starts_with("/var/lock")) ++lookups;
    }
    const DeviceTree& inner_;
};

TEST(PortFailure, AHolderIsLookedForOnlyWhenBusyAndOncePerPortInARow) {
    test::FakeDeviceTree devices;
    devices.addNode("ttyUSB0", "ftdi_sio");
    devices.addNode("ttyUSB1", "ftdi_sio");
    devices.write("run/lock/LCK..ttyUSB0", "4242\n");
    devices.write("proc/4242/comm", "minicom\n");
    HolderLookupCounter tree(devices.tree());

    // A missing port names the devices there are, without asking who holds them.
    PortFailure missing = diagnoseDeviceFailure(tree, "/dev/ttyUSB7", ENOENT);
    EXPECT_EQ(missing.present, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
    EXPECT_EQ(tree.lookups, 0);

    PortFailureMemory memory;
    for (int read = 0; read < 3; ++read) {
        PortFailure busy = memory.diagnose(tree, "/dev/ttyUSB0", EBUSY);
        EXPECT_EQ(busy.cause, PortFailureCause::Busy);
        ASSERT_TRUE(busy.holder);
        EXPECT_EQ(busy.holder->name, "minicom");
    }
    // The count after three failures of one port is the baseline: any later growth means that a
    // holder was looked for again.
    int once = tree.lookups;
    EXPECT_GT(once, 0);
    EXPECT_EQ(memory.diagnose(tree, "/dev/ttyUSB7", ENOENT).cause, PortFailureCause::Missing);
    // The holder is still known although a different failure came between, and the unchanged count
    // shows that it was remembered.
    EXPECT_EQ(memory.diagnose(tree, "/dev/ttyUSB0", EBUSY).holder->pid, 4242);
    EXPECT_EQ(tree.lookups, once);  // a missing port between does not make it look again

    // Another busy port, or the same once it has opened, is looked at afresh.
    memory.diagnose(tree, "/dev/ttyUSB1", EBUSY);
    EXPECT_GT(tree.lookups, once);
    int twice = tree.lookups;
    // After forget() the very same port and error cause a new lookup, so the count has to pass
    // twice.
    memory.forget();
    memory.diagnose(tree, "/dev/ttyUSB1", EBUSY);
    EXPECT_GT(tree.lookups, twice);
}

TEST(PortFailure, RefusedConnectionOfASerialServer) {
    // A port just freed: nothing listens there.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind picks a free one and getsockname tells which. The socket is
    // closed without ever listening, and a connection to that port on the loopback address is then
    // refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    std::string device = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    auto port = makeLineSerialPort();
    EXPECT_EQ(causeOf(*port, device), "Сервер " + device + " отклонил соединение (Connection refused)");
    EXPECT_EQ(port->openFailure().cause, PortFailureCause::Refused);
    // With no host in "tcp:4001" the name cannot be split into host and port; the cause is
    // Unreachable and the brackets show how to write it.
    EXPECT_EQ(causeOf(*port, "tcp:4001"),
              "Сервер tcp:4001 недоступен (a serial server is written tcp:HOST:PORT, e.g. tcp:192.168.1.50:4001)");
    EXPECT_EQ(port->openFailure().cause, PortFailureCause::Unreachable);
    // 112637 would wrap around to 47101; it is refused before any connection.
    EXPECT_EQ(causeOf(*port, "tcp:127.0.0.1:112637"),
              "Сервер tcp:127.0.0.1:112637 недоступен (the TCP port must be a number from 1 to 65535)");
}

TEST(PortFailure, AHostNameLookupThatDoesNotAnswerEndsWithinTheConnectLimit) {
    // The resolver answers only when the test lets it, after the open has given up.
    auto answer = std::make_shared<std::promise<void>>();
    // The resolver is copied into a function object and may run on after open() has returned.
    // Hence a shared future, which can be copied, and a promise held by shared_ptr, which stays
    // alive as long as one copy does.
    std::shared_future<void> answered = answer->get_future().share();
    auto lookupEnded = std::make_shared<std::promise<void>>();
    AddressLookup slowResolver = [answered, lookupEnded](const std::string& host, const std::string& service,
                                                         addrinfo** found) {
        answered.wait();
        int error = systemAddressLookup()(host, service, found);
        lookupEnded->set_value();
        return error;
    };
    // The connect limit is 200 ms; the 2 seconds allowed below leave room for a slow machine while
    // still showing that the open did not wait for the resolver.
    auto port = makeTcpSerialPort(200, slowResolver);
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(port->open("tcp:127.0.0.1:4001"));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_LT(waited, std::chrono::seconds(2));
    EXPECT_EQ(port->openFailure().cause, PortFailureCause::TimedOut);
    EXPECT_EQ(port->openFailure().systemError, "the host name lookup did not finish in time");

    // The lookup left behind ends on its own once the resolver answers.
    std::future<void> ended = lookupEnded->get_future();
    // Lets the waiting lookup go on; the wait after it makes sure that it has finished before the
    // test ends.
    answer->set_value();
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(PortFailure, OperatorSeesTheMessageAndTheCauseOnItsSecondLine) {
    ::setenv("KVELT_COM3", "/nonexistent/kvelt-line", 1);
    auto port = makeLineSerialPort();
    auto link = std::make_unique<LinkState>();
    // The link gets a bare pointer. The port is declared first and so is destroyed after the link.
    link->port = port.get();
    // COM3 is turned into a path through the KVELT_COM3 variable set above, which is why the
    // message names /nonexistent/kvelt-line.
    LinkOpening opening = openSerialLink(*link, "COM3", 9600, 15);
    ::unsetenv("KVELT_COM3");
    EXPECT_EQ(opening.status, LinkOpenStatus::PortNotOpened);
    std::string shown = cp1251ToUtf8(linkOpeningMessage(opening));
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Не открыт соmport");
    // Finding the cause, with its leading newline, at the position of the first newline proves
    // that it starts the second line.
    EXPECT_EQ(shown.find("\nНет устройства /nonexistent/kvelt-line (No such file or directory)"),
              shown.find('\n'));
}

}  // namespace
}  // namespace kvelt
