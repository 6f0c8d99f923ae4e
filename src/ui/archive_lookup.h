#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_gaps.h"
#include "archive/readings_archive.h"
#include "common/clock.h"
#include "poll/workspace.h"
#include "ui/controls.h"

namespace kvelt {

// What the window's archive items look up: a meter's history for the chart and the
// register's gaps for their table, in the archive beside the register. Looking never makes
// the archive: a folder without one stays without one.

// The archive's path: beside the register, in the folder the program started in.
std::string archivePathOf(Workspace& workspace);

// Local days as yyyymmdd, both included.
struct DayRange {
    int32_t fromDay = 0;
    int32_t toDay = 0;
};

// The history first offered: the 30 days up to today, today included.
inline constexpr int DefaultHistoryDays = 30;
DayRange defaultHistoryRange(const Clock& clock);

// The gaps are looked for up to yesterday (today is still being metered), from this many
// days back unless the operator chooses another day.
inline constexpr int DefaultGapsDaysBack = 45;
int32_t defaultGapsSince(const Clock& clock);

enum class LookupStatus : uint8_t {
    Found,
    NoMeterSelected,  // no line of list 1023 is selected
    NoMeters,         // the register holds no meter
    BadRange,         // the first day is after the last
    NoArchive,        // no archive beside the register
    NotRead,          // the archive could not be opened or read
    NothingFound,     // the archive holds nothing of the meter on those days
};

struct HistoryLookup {
    LookupStatus status = LookupStatus::Found;
    int32_t serial = 0;
    DayRange range;
    std::vector<ArchivedInterval> intervals;  // in time order
    std::string detail;                       // what SQLite said, when NotRead
};

struct GapsLookup {
    LookupStatus status = LookupStatus::Found;
    DayRange range;
    std::vector<MeterGaps> meters;  // every meter looked at, each with its days with a gap
    std::string detail;             // what SQLite said, when NotRead
};

// The meter of the selected line of list 1023; none without a selection.
std::optional<int32_t> selectedMeterSerial(const Controls& controls);

// The meter's intervals of the range from the archive at archivePath.
HistoryLookup lookUpHistory(const std::string& archivePath, std::optional<int32_t> serial, DayRange range);

// The days from sinceDay to yesterday that the meters lack, as kvelt-cli gaps finds them.
GapsLookup lookUpGaps(const std::string& archivePath, const std::vector<int32_t>& serials, int32_t sinceDay,
                      const Clock& clock);

// Why a lookup shows nothing, for the operator, in code page 1251; empty for Found.
std::string lookupMessage(LookupStatus status, const std::string& archivePath, const std::string& detail);

// One line of the gaps table, its texts in code page 1251.
struct GapRow {
    std::string serial;
    std::string date;       // "2026.03.29"
    std::string state;      // never read, or incomplete
    std::string intervals;  // of the day read whole; "-" for a day never read
    std::string blank;
    std::string missing;
};
std::vector<GapRow> gapRows(const std::vector<MeterGaps>& meters);

// The line above the table: the days looked at and how many meters lack some, code page 1251.
std::string gapsSummary(const GapsLookup& lookup);

}  // namespace kvelt
