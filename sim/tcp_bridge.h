#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kvelt {

// Serves the virtual line over TCP, as a serial server serves a real one: a client that
// connects to 127.0.0.1:port talks to the line's device, byte for byte. One client at a
// time; a newer one takes the line from the older. Each chunk of bytes is held back by
// latencyMs plus up to jitterMs in each direction, to imitate a network; the order of
// bytes is kept. The line's device may itself be "tcp:HOST:PORT": the bridge is then the
// network between a client and a serial server. A server that is told to hang up (see
// Options::hangUpFd) closes its client's connection as a failing one would.
class TcpBridge {
public:
    struct Options {
        uint16_t port = 0;       // 0: a free port, see port()
        uint32_t latencyMs = 0;  // one way
        uint32_t jitterMs = 0;
        // Readable when the line asks the server to drop its client (MeterLine::hangUpFd);
        // not owned, -1 for none.
        int hangUpFd = -1;
    };

    TcpBridge(std::string lineDevice, Options options);
    TcpBridge(const TcpBridge&) = delete;
    TcpBridge& operator=(const TcpBridge&) = delete;
    ~TcpBridge();

    bool start(std::string& error);
    void stop();
    uint16_t port() const { return port_; }

private:
    void serve();

    std::string lineDevice_;
    Options options_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

}  // namespace kvelt
