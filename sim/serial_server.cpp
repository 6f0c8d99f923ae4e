/*
 * Runs ser2net as a child process and tells by connecting to its port whether it is ready. start()
 * finds the program and a port, writes the configuration file, spawns the child and then polls.
 * pid_ carries the state between calls: above zero there is a child for stop() to end and reap,
 * and -1 means none.
 */
#include "sim/serial_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace kvelt {

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A successful probe is a real connection, closed at once, so the server briefly sees a client.
bool accepts(uint16_t port) {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    bool connected = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) ::close(probe);
    return connected;
}

}  // namespace

uint16_t freeLocalPort() {
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back.
    // Closing the probe releases it, so the port is not reserved for the caller.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bool bound = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                 ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (probe >= 0) ::close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

Ser2netServer::~Ser2netServer() { stop(); }

std::string Ser2netServer::program() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

bool Ser2netServer::start(const std::string& device, const std::string& folder, std::string& error) {
    std::string server = program();
    if (server.empty()) return error = "ser2net is not installed", false;
    port_ = freeLocalPort();
    if (port_ == 0) return error = "no free TCP port on 127.0.0.1", false;
    // The connection is given on the command line (-Y, '#' for new lines); the file named
    // by -c stays empty. -n: in the foreground; -u: no lock files.
    std::string yaml = "connection: &line#  accepter: tcp,127.0.0.1," + std::to_string(port_) +
                       "#  connector: serialdev," + device + ",9600n81,local";
    std::string config = folder + "/ser2net-none.yaml";
    std::ofstream(config) << "";
    // The pointers refer to the local strings above, which must outlive the spawn call.
    // posix_spawn takes non-const pointers, hence the cast.
    const char* argv[] = {server.c_str(), "-n", "-u", "-c", config.c_str(), "-Y", yaml.c_str(), nullptr};
    // posix_spawn returns an error number instead of -1, so success is tested against 0.
    if (::posix_spawn(&pid_, server.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid_ = -1;
        return error = "cannot start " + server, false;
    }
    // Up to 100 tries 50 ms apart give the server about five seconds to open its port.
    for (int i = 0; i < 100 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!accepts(port_)) {
        stop();
        return error = "ser2net did not listen on 127.0.0.1:" + std::to_string(port_), false;
    }
    return true;
}

void Ser2netServer::stop() {
    // Besides making a second stop() harmless, this keeps 0 and -1 away from kill(), where they
    // address a process group or every process that may be signalled. The wait below blocks until
    // the child has exited and leaves no zombie.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace kvelt
