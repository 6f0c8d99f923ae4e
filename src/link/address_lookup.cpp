/*
 * Bounds a name lookup by a deadline: a detached thread runs it while the caller waits on a shared
 * PendingLookup. Its mutex decides who comes first: either the thread hands over the list, or the
 * caller marks the lookup abandoned and the thread frees the list itself.
 */
#include "link/address_lookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "link/fd_transfer.h"

namespace kvelt {

namespace {

// What the lookup's thread and the waiting caller share; whichever lets go last frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    int error = 0;
    addrinfo* found = nullptr;
};

}  // namespace

AddressLookup systemAddressLookup() {
    return [](const std::string& host, const std::string& service, addrinfo** found) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        return ::getaddrinfo(host.c_str(), service.c_str(), &hints, found);
    };
}

AddressList lookUpBefore(const AddressLookup& lookup, const std::string& host, const std::string& service,
                         int64_t deadlineNs) {
    auto pending = std::make_shared<PendingLookup>();
    // Everything is captured by value, because the thread may outlive the caller and its
    // arguments.
    std::thread([pending, lookup, host, service] {
        addrinfo* found = nullptr;
        int error = lookup(host, service, &found);
        std::lock_guard<std::mutex> lock(pending->mutex);
        if (pending->abandoned) {
            if (found != nullptr) ::freeaddrinfo(found);
            return;
        }
        pending->error = error;
        pending->found = error == 0 ? found : nullptr;
        pending->done = true;
        pending->finished.notify_all();
    }).detach();

    AddressList list;
    std::unique_lock<std::mutex> lock(pending->mutex);
    // A deadline already past gives a wait of zero, but done is still checked, so a finished
    // answer is used.
    int64_t remainingNs = deadlineNs - monotonicNs();
    if (!pending->finished.wait_for(lock, std::chrono::nanoseconds(remainingNs > 0 ? remainingNs : 0),
                                    [&] { return pending->done; })) {
        pending->abandoned = true;
        list.outcome = AddressList::TimedOut;
        return list;
    }
    list.error = pending->error;
    list.outcome = pending->error == 0 ? AddressList::Found : AddressList::Failed;
    // The list now belongs to the caller's AddressList, which frees it with freeaddrinfo; after a
    // failure this is null.
    list.addresses.reset(pending->found);
    return list;
}

}  // namespace kvelt
