#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kvelt::soak {

// A soak of the read command: many polls of one meter on the virtual meter line, each
// with a fault chosen at random, through one window that stays open for the whole run,
// as an operator's would. After every poll it checks that the outcome code is the one the
// fault leads to, that every exchange file on the disk is whole by its own length rule
// (and no temporary file is left), that kvelt.ini and kvebaza.kvb are intact, and that
// the link is closed: the device opens again.
struct SoakOptions {
    int polls = 300;
    uint64_t seed = 1;
    std::string folder;          // emptied and used as the start folder
    int depth = 2;               // profile depth of the polls: depth + 1 days
    int diskFullPercent = 15;    // polls run with little free room on the disk
    std::string smallFileSystem; // a mounted tmpfs of a few pages, or empty: the file seam only
    bool cheapOnly = false;      // only faults without long time-outs (the suite's short soak)
    std::ostream* progress = nullptr;
};

struct SoakReport {
    int polls = 0;
    std::map<std::string, int> faultsByKind;
    int outcomesAsExpected = 0;
    int filesIntact = 0;
    int linkClosed = 0;
    int diskFullSeam = 0;
    int diskFullTmpfs = 0;
    int exchangeFilesChecked = 0;
    std::vector<std::string> failures;  // one line per poll that failed a check

    bool allGood() const {
        return failures.empty() && outcomesAsExpected == polls && filesIntact == polls &&
               linkClosed == polls;
    }
    std::string summaryLine() const;
};

SoakReport runSoak(const SoakOptions& options);

// Whether the bytes are a whole exchange file by its own header and length rule: 27-byte
// header, HasReadings set, no unknown flag bits, dayCount day blocks of 7 + 16 n bytes,
// a dated record when HasDayEnergy is set, the readings last. Says why not in reason.
bool exchangeFileWhole(const std::vector<uint8_t>& bytes, std::string& reason);

}  // namespace kvelt::soak
