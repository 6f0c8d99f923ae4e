/*
 * Puts a fixed delay between a client and the line's device, then sets a run's wall time against
 * the least time the delay allows. The server comes up first, because the bridge is built around
 * its port, and the client connects to the bridge, not to the server. device() follows network_,
 * which is null until start() has created the bridge.
 */
#include "bench/network_path.h"

#include <cstdio>
#include <fstream>


namespace kvelt::bench {

bool NetworkPath::start(const std::string& lineDevice, const std::string& folder, std::string& error) {
    // The client, started in the folder, takes its allowance for COM1 from its ports file.
    std::ofstream(folder + "/kvelt-ports.conf") << "COM1.allowance-ms=" << allowanceMs_ << "\n";
    if (!server_.start(lineDevice, folder, error)) return false;
    network_ = std::make_unique<TcpBridge>("tcp:127.0.0.1:" + std::to_string(server_.port()),
                                           TcpBridge::Options{0, latencyMs_, 0});
    return network_->start(error);
}

std::string NetworkPath::device() const { return "tcp:127.0.0.1:" + std::to_string(network_->port()); }

void NetworkPath::report(const std::vector<Exchange>& exchanges, double lineFloorMs, double wallMs) const {
    int replied = 0;
    for (const Exchange& exchange : exchanges)
        if (exchange.replyBytes > 0) ++replied;
    // The latency counts twice for each replied exchange: 10 replies at 20 ms add 400 ms.
    double roundTripsMs = replied * 2.0 * latencyMs_;
    double floorMs = lineFloorMs + roundTripsMs;
    std::printf("network                ser2net, %u ms each way, %d round trips = %.1f ms\n", latencyMs_, replied,
                roundTripsMs);
    std::printf("floor over the network %.1f ms = line %.1f + round trips %.1f\n", floorMs, lineFloorMs,
                roundTripsMs);
    std::printf("SUMMARY read over ser2net, %u ms latency: wall %.1f ms / floor %.1f ms = %.3f (target 1.02)\n",
                latencyMs_, wallMs, floorMs, wallMs / floorMs);
}

}  // namespace kvelt::bench
