// checkSignOnReply on any bytes a meter might send back to a sign-on.
#include <cstring>

#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt;
    static LinkState link;
    std::size_t n = size < 20 ? size : 20;  // the sign-on read asks for 20 bytes
    std::memcpy(link.replyBuffer, data, n);
    link.receivedCount = static_cast<uint32_t>(n);
    link.blockStart = 0;
    // The modem number is the first two bytes' worth of the 99 the scan probes.
    char modem[3] = {'0', '7', '\0'};
    if (size > 20) {
        int number = data[20] % 99 + 1;
        modem[0] = static_cast<char>('0' + number / 10);
        modem[1] = static_cast<char>('0' + number % 10);
    }
    checkSignOnReply(link, modem);
    return 0;
}
