// parseProfileRecord on any line of a profile day: the first byte picks the line's index
// (1 the day's header line, 2 to 52 the others), the rest is the line.
#include "bench/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt::fuzz;
    if (size < 1) return 0;
    int32_t index = data[0] % 52 + 1;
    ParserRecords records;
    ReplyCopy line(data + 1, size - 1);
    // Exactly the bytes the line may write: a day header and a record, or a record.
    std::vector<uint8_t> destination(index == 1 ? 7 + kvelt::SlotRecordSize : kvelt::SlotRecordSize);
    auto context = records.context();
    kvelt::parseProfileRecord(context, line.c_str(), index, destination.data());
    return 0;
}
