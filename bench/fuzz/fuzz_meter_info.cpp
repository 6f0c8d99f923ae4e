// parseMeterInfoReply on any reply to "0:1".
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
    kvelt::parseMeterInfoReply(context, reply.c_str());
    // The version is always a zero-terminated text of five characters.
    require(records.readout.softwareVersion[5] == '\0');
    return 0;
}
