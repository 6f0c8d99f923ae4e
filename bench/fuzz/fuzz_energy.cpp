// parseEnergyReply on any reply to "1:2".
#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt::fuzz;
    ParserRecords records;
    ReplyCopy reply(data, size);
    auto context = records.context();
    kvelt::parseEnergyReply(context, reply.c_str());
    return 0;
}
