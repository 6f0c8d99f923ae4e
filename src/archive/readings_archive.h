#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/sqlite_connection.h"
#include "files/exchange_profile.h"

namespace kvelt {

// The readings archive: every exchange file a read wrote or an import found, kept in one
// SQLite database beside the register, so that a meter's intervals can be had across reads
// and the days it lacks found. The exchange files stay the record of truth; the archive
// can always be made again from them.

// Another program's write is waited for this long before an archive call gives up.
inline constexpr int ArchiveBusyTimeoutMs = 10000;

struct ArchiveResult {
    enum Status : uint8_t {
        Done,
        NotOpened,    // the file could not be opened or made, or is no database
        Missing,      // openExisting found no archive at the path
        NewerSchema,  // written by a newer program; left alone
        NotWritten,   // a write failed (disk full or read-only, another writer never let go)
        NotRead,      // a query failed
    };
    Status status = Done;
    std::string detail;  // what SQLite said, for the operator

    explicit operator bool() const { return status == Done; }
};

// What the read that wrote an exchange file knows beyond the file.
struct ReadFacts {
    std::string sourceFile;                   // the exchange file's path
    std::optional<int32_t> readTime;          // calendar seconds; empty when not known
    std::optional<int> result;                // the poll's result; empty for an import
    std::optional<int32_t> clockDeviationSec; // empty for an import
};

// What one add found and changed.
struct AddSummary {
    bool alreadyArchived = false;  // the same file was added before: nothing changed
    int intervals = 0;             // in the file
    int blankIntervals = 0;        // of those ended by the read time, with a blank value
};

// One interval as archived: values as stored, with the ratios of the read they came from.
struct ArchivedInterval {
    int32_t endUtc = 0;
    int32_t utcOffsetSec = 0;
    int32_t day = 0;  // local date, yyyymmdd
    std::array<std::optional<double>, ProfileChannelCount> values;
    float kti = 1.0f;
    float ktu = 1.0f;
};

// One day of one meter: read whole it has intervalCount intervals; stored of them are in
// the archive, complete of those have all four values.
struct ArchivedDay {
    int32_t day = 0;  // yyyymmdd
    int intervalCount = 0;
    int stored = 0;
    int complete = 0;

    bool whole() const { return complete == intervalCount; }
};

class ReadingsArchive {
public:
    // Opens the archive at path, making it and its tables when missing and migrating an
    // older one; WAL journal, so readers never wait for a writer.
    ArchiveResult open(const std::string& path);
    // Opens the archive as open() does when it exists, but never makes one: without a file
    // at path it gives Missing, so that looking into the archive leaves a folder as it was.
    ArchiveResult openExisting(const std::string& path);
    bool isOpen() const { return connection_.isOpen(); }

    // Adds an exchange file decoded with the values as stored (withRatios false). fileDigest
    // tells one file from another: a file added before changes nothing.
    ArchiveResult add(const LoadProfile& profile, uint64_t fileDigest, const ReadFacts& facts,
                      AddSummary& summary);

    // A meter's intervals of the local days from..to (yyyymmdd, both included), in time order.
    ArchiveResult history(int32_t serial, int32_t fromDay, int32_t toDay, std::vector<ArchivedInterval>& out);

    // A meter's days from..to that the archive holds, in date order.
    ArchiveResult days(int32_t serial, int32_t fromDay, int32_t toDay, std::vector<ArchivedDay>& out);

    // The first day the archive holds of a meter; none when it holds nothing of it.
    ArchiveResult firstDay(int32_t serial, std::optional<int32_t>& out);

private:
    ArchiveResult openMaking(const std::string& path, bool createWhenMissing);
    ArchiveResult failed(ArchiveResult::Status status) const;
    // Runs a query of one meter's days from..to (?1 serial, ?2 and ?3 the days), each row
    // handed to take.
    ArchiveResult eachRowOfDays(const char* sql, int32_t serial, int32_t fromDay, int32_t toDay,
                                const std::function<void(const SqliteStatement&)>& take);

    SqliteConnection connection_;
};

// A digest of an exchange file's bytes (64-bit FNV-1a).
uint64_t exchangeDigest(const uint8_t* bytes, std::size_t size);

}  // namespace kvelt
