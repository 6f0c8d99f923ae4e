// parseEnergyReply on any reply to "1:2".
#include "regression/fuzz_checks.h"
#include "regression/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A broken promise stops the run, so that libFuzzer keeps the input.
    if (!kvelt::fuzz::checkEnergy(data, size).empty()) __builtin_trap();
    return 0;
}
