// parseDayEnergyReply on any reply to "1:3": it writes at most its 39-byte record.
#include <cstring>

#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt::fuzz;
    ParserRecords records;
    ReplyCopy reply(data, size);
    // The record goes into a buffer just as large, so that a longer write is caught.
    std::vector<uint8_t> record(kvelt::DayEnergyRecordSize);
    auto context = records.context();
    bool present = kvelt::parseDayEnergyReply(context, reply.c_str(), record.data());
    if (!present) require(records.parsedTime.yearSince1900 == kvelt::NoYearMark);
    return 0;
}
