// The whole poll in read or scan mode on any sequence of replies: the reply judgements, the
// retries, the cutting of profile days into lines, the records stored into the profile
// buffer and the exchange file built from them. Whatever the meter sends, the poll ends
// with its state at 0, keeps within its buffers and, when it succeeds, leaves a file that
// is whole by its length rule.
#include <memory>
#include <new>

#include "bench/fuzz/fuzz_support.h"
#include "bench/fuzz/memory_file_ops.h"
#include "bench/fuzz/poll_script.h"
#include "files/exchange_file.h"
#include "poll/run_poll.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt;
    using namespace kvelt::fuzz;
    if (size < 1) return 0;
    static SettableClock clock(FuzzNow);
    static MemoryFileOps files;
    static auto workspace = std::make_unique<Workspace>(clock, files);
    // Fresh records for every input, as the program has at its start.
    workspace->~Workspace();
    new (workspace.get()) Workspace(clock, files);
    files.files.clear();

    ScriptedReadsPort port;
    port.reads = splitReads(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    workspace->link.port = &port;
    workspace->link.open = true;
    preparePoll(*workspace, data[0]);
    ScriptWindow window(workspace->poll, (data[0] & 4) != 0);
    bool scanMode = (data[0] & 1) != 0;

    runPoll(*workspace, window, scanMode);

    const Poll& poll = workspace->poll;
    const ProfileBuffer& profile = workspace->profile;
    require(poll.state == 0 && poll.retries == 0);
    require(profile.exchangeLength >= 0 && profile.exchangeLength <= static_cast<int32_t>(ProfileBuffer::Size));
    if (scanMode || poll.result != Success || poll.clockOnly || !profile.exchangeReady) return 0;

    // What the read command does next.
    uint8_t flags = profile.contentFlags;
    uint8_t days = profile.dayCount;
    std::strcpy(workspace->folders.dayFolder.text, "/mem/P20261215");
    workspace->folders.dayFolder.length = std::strlen(workspace->folders.dayFolder.text);
    ExchangePollValues values{poll.lastRecordTime, poll.pollClock, poll.meterClock, poll.profileIntervalMin};
    prepareExchangeFile(workspace->profile, workspace->meter, workspace->folders, clock, values);
    SilentMessages messages;
    require(storeExchangeFile(workspace->profile, files, messages));
    require(files.files.size() == 1);
    const std::vector<uint8_t>& file = files.files.begin()->second;
    require(file.size() == static_cast<std::size_t>(profile.exchangeLength));
    require((flags & ProfileBuffer::HasReadings) != 0);
    int64_t records = static_cast<int64_t>(file.size()) - 27 - 39 - ((flags & ProfileBuffer::HasDayEnergy) ? 39 : 0) -
                      7 * int64_t{days};
    require(records >= 0 && records % 16 == 0);
    require(((flags & ProfileBuffer::HasProfile) != 0) == (days != 0));
    return 0;
}
