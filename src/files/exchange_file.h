#pragma once

#include <cstddef>
#include <cstdint>

#include "common/broken_time.h"
#include "common/clock.h"
#include "common/current_meter.h"
#include "common/file_ops.h"
#include "common/message_sink.h"
#include "common/exchange_image.h"
#include "files/file_result.h"
#include "files/folders.h"

namespace kvelt {

// Offsets of the exchange header fields in the file (and in the ExchangeImage).
namespace ExchangeHeaderOffset {
inline constexpr std::size_t Time = 0;
inline constexpr std::size_t SerialNumber = 7;
inline constexpr std::size_t ContentFlags = 11;
inline constexpr std::size_t Mk = 12;
inline constexpr std::size_t Kti = 16;
inline constexpr std::size_t Ktu = 20;
inline constexpr std::size_t ProfileIntervalMin = 24;
inline constexpr std::size_t DayCount = 25;
inline constexpr std::size_t Reserved = 26;
}  // namespace ExchangeHeaderOffset

// What the poll leaves for the exchange file besides the meter's values.
struct ExchangePollValues {
    int32_t lastRecordTime = 0;  // end of the last profile record with all four channels
    BrokenTime pollClock;        // the computer's local time as last taken by the poll
    BrokenTime meterClock;       // the meter clock at the end of the poll
    uint8_t profileIntervalMin = 30;
};

// The file name "N" + serial + YYMMDD of lastRecordTime + "." + three Base36 characters of
// the pollClock date, with no folder. At most 23 characters and a zero byte.
struct ExchangeFileName {
    char text[24] = {};
    std::size_t length = 0;
};
ExchangeFileName exchangeFileNameFor(int32_t serialNumber, const BrokenTime& lastRecord,
                                     const BrokenTime& pollClock);

// Writes the 27-byte header at the start of bytes.
void writeExchangeHeader(uint8_t* bytes, const BrokenTime& meterClock, const CurrentMeter& meter,
                         uint8_t contentFlags, uint8_t profileIntervalMin, uint8_t dayCount);

// After a successful poll: when exchangeReady is set, forms exchangeFileName in the day
// folder, fills the header, and clears dayCount, contentFlags and exchangeReady. Without
// exchangeReady nothing changes.
void prepareExchangeFile(ExchangeImage& profile, const CurrentMeter& meter,
                         const Folders& folders, const Clock& clock,
                         const ExchangePollValues& poll);

// Writes exchangeLength bytes of the buffer to exchangeFileName. The bytes go to a
// temporary file in the same folder first (FileReplacement), which replaces the file only
// once all of them are on the disk, so an importer never sees a part of a file.
// Messages: "Не открыт файл " + path; "Не записан файл " + path + the free-room hint.
FileResult storeExchangeFile(const ExchangeImage& profile, FileOps& files, MessageSink& messages);

}  // namespace kvelt
