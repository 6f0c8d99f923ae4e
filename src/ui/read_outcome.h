#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "archive/readings_archive.h"
#include "common/broken_time.h"
#include "files/file_result.h"
#include "files/meter_register.h"
#include "link/line_loss.h"
#include "poll/poll_record.h"

namespace kvelt {

// What became of one file a command meant to write: its path (in the file system's
// encoding, as the program named it) and how the write ended. Untouched when the command
// stopped before it.
struct FileOutcome {
    std::optional<FileResult> result;
    std::string path;

    bool written() const { return result && result->status == FileResult::Written; }
    bool failed() const { return result && result->status != FileResult::Written; }
};

// What became of adding the written exchange file to the readings archive; untouched when
// no exchange file was written. A failed add never fails the read: the file is the record
// of truth and an import repairs the archive from it.
struct ArchiveOutcome {
    std::optional<ArchiveResult> result;
    std::string path;
    AddSummary summary;  // the file's intervals and blanks, counted even when the add failed

    bool archived() const { return result && *result; }
    bool failed() const { return result && !*result; }
};

// Why a read stopped before its poll; None when the poll ran.
enum class ReadStop : uint8_t {
    None,
    NoLine,          // no port or no speed chosen
    NoModemNumber,
    PortNotOpened,
    LogNotStarted,   // the protocol log could not be opened or written
};

// What one read command did, as data: the window shows it, kvelt-cli prints it, the batch
// collects it. Nothing in it is read back from what was shown.
struct ReadOutcome {
    ReadStop stop = ReadStop::NoLine;
    PollResult result = PollResult::Success;
    bool clockOnly = false;

    // The meter as the poll found it; set when the poll succeeded.
    std::optional<std::string> serialText;       // code page 1251, as the meter gave it
    std::optional<std::string> softwareVersion;  // code page 1251
    std::optional<BrokenTime> meterClock;
    // The four readings as shown (after the ratios when shown with them), code page 1251;
    // set after a successful read of the profile.
    std::optional<std::array<std::string, 4>> readingTexts;
    std::optional<std::array<double, 4>> readings;  // the same as numbers, kWh and kvarh
    // What took the line away during the poll (a serial server that closed the connection),
    // as the link recorded it; cause None when the line stood.
    LineLoss lineLoss;
    ClockOutcome clockOutcome = ClockOutcome::NoCorrection;
    int32_t clockDeviationSec = 0;  // found by the poll
    // Days of profile read and days left of the depth asked for, after a successful read of
    // the profile.
    std::optional<int32_t> daysRead;
    std::optional<int32_t> daysLeft;

    // The meter's register entry after the read; none when it is not in the register.
    std::optional<MeterDescription> registerEntry;

    FileOutcome settings;       // kvelt.ini, saved before the line is opened
    FileOutcome protocolLog;    // the day's Protocol file
    FileOutcome exchangeFile;   // the exchange file of a successful read of the profile
    ArchiveOutcome archive;     // that file added to the readings archive

    bool pollRan() const { return stop == ReadStop::None; }
    // The poll ran to its end and every file it writes was written.
    bool succeeded() const {
        return pollRan() && result == PollResult::Success && !protocolLog.failed() &&
               !exchangeFile.failed();
    }
};

}  // namespace kvelt
