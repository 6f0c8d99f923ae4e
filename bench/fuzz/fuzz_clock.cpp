// parseClockReply on any reply to the clock check's "0:1" or to a clock write.
#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt::fuzz;
    ParserRecords records;
    ReplyCopy reply(data, size);
    int32_t clockTime = 0;
    auto context = records.context();
    kvelt::parseClockReply(context, reply.c_str(), clockTime);
    return 0;
}
