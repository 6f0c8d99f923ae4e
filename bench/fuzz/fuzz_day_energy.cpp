// parseDayEnergyReply on any reply to "1:3": it writes at most its 39-byte record.
#include "regression/fuzz_checks.h"
#include "regression/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A broken promise stops the run, so that libFuzzer keeps the input.
    if (!kvelt::fuzz::checkDayEnergy(data, size).empty()) __builtin_trap();
    return 0;
}
