#pragma once

#include <netdb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kvelt {

// Looks up the addresses of host and service as getaddrinfo does: 0 and the list in found,
// or getaddrinfo's error. Tests put a resolver that is slow to answer in its place.
using AddressLookup = std::function<int(const std::string& host, const std::string& service, addrinfo** found)>;

// getaddrinfo for a stream connection to any address family.
AddressLookup systemAddressLookup();

struct AddressList {
    enum Outcome : uint8_t { Found, Failed, TimedOut };
    Outcome outcome = Failed;
    int error = 0;  // getaddrinfo's, when Failed
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses{nullptr, ::freeaddrinfo};
};

// Runs lookup on a thread of its own and waits for it until deadlineNs (monotonicNs), so that
// a resolver that does not answer holds the caller no longer than the connection may take.
// A lookup still running then is left behind: it frees its own result when it ends.
AddressList lookUpBefore(const AddressLookup& lookup, const std::string& host, const std::string& service,
                         int64_t deadlineNs);

}  // namespace kvelt
