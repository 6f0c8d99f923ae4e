#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kvelt {

// ser2net serving a device raw on 127.0.0.1 (as a serial server serves a real line), for
// the tests and benchmarks of the serial-server path. Stopped by stop() or the destructor.
class Ser2netServer {
public:
    Ser2netServer() = default;
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;
    ~Ser2netServer();

    // The installed program, or empty when ser2net is not installed.
    static std::string program();

    // Starts ser2net on a free local TCP port bridging `device` at 9600 8N1, its (empty)
    // configuration file in `folder`, and waits until it listens; false with a reason.
    bool start(const std::string& device, const std::string& folder, std::string& error);
    void stop();
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// A TCP port on 127.0.0.1 that nobody listens on at the moment, or 0.
uint16_t freeLocalPort();

}  // namespace kvelt
