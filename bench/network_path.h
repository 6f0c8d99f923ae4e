#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/line_floor.h"
#include "sim/serial_server.h"
#include "sim/tcp_bridge.h"

namespace kvelt::bench {

// The virtual line reached as through a serial server on a network: ser2net serves the
// line's pseudo-terminal on a local TCP port, and a bridge in front of it holds every chunk
// back by the latency in each direction, as the network between the client and the server.
class NetworkPath {
public:
    NetworkPath(uint32_t latencyMs, uint32_t allowanceMs) : latencyMs_(latencyMs), allowanceMs_(allowanceMs) {}

    // Starts both and gives COM1 the allowance in the ports file of `folder`, where the
    // client runs; the client's port is then device(). False with a reason.
    bool start(const std::string& lineDevice, const std::string& folder, std::string& error);
    std::string device() const;

    // The floor of the run: the line's floor plus one round trip for each exchange that
    // had a reply; printed, and the wall time set against it.
    void report(const std::vector<Exchange>& exchanges, double lineFloorMs, double wallMs) const;

private:
    uint32_t latencyMs_;
    uint32_t allowanceMs_;
    Ser2netServer server_;
    std::unique_ptr<TcpBridge> network_;
};

}  // namespace kvelt::bench
