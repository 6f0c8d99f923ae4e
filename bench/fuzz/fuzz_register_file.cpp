// The start-up's reading of kvebaza.kvb, whatever the file holds (run with -max_len above
// 3000 entries of 28 bytes to cross the table's limit), and the save after it.
#include "regression/fuzz_checks.h"
#include "regression/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A broken promise stops the run, so that libFuzzer keeps the input.
    if (!kvelt::fuzz::checkRegisterFile(data, size).empty()) __builtin_trap();
    return 0;
}
