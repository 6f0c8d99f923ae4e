// The whole poll on any sequence of replies: judgements, retries, the cutting of profile
// days into lines, the records stored and the exchange file built from them.
#include "regression/fuzz_checks.h"
#include "regression/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A broken promise stops the run, so that libFuzzer keeps the input.
    if (!kvelt::fuzz::checkPollReplies(data, size).empty()) __builtin_trap();
    return 0;
}
