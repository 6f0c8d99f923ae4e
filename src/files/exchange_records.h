#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/broken_time.h"
#include "common/exchange_image.h"
#include "common/time_codecs.h"

namespace kvelt {

// The records after the exchange header: one block per day (a day header, then the day's
// slot records), then the dated totals and the readings, which close the file.
inline constexpr std::size_t DayHeaderSize = TimeStamp7Size;  // the day's local midnight
inline constexpr std::size_t SlotRecordSize = 16;             // four floats
inline constexpr std::size_t TotalsRecordSize = 39;           // TimeStamp7 and four doubles
inline constexpr int RecordChannels = 4;

// A value the meter left blank is stored as -1.
inline constexpr float BlankSlotValue = -1.0f;
inline constexpr double BlankTotalValue = -1.0;

// Where the profile's next record starts: after the header, dayCount day headers and
// recordCount slot records.
int32_t profileRecordOffset(int32_t dayCount, int32_t recordCount);
// The profile ends here at the latest, so that the dated totals and the readings always fit
// after it.
inline constexpr int32_t ProfileEndLimit =
    static_cast<int32_t>(ExchangeImage::Size - 2 * TotalsRecordSize);

using SlotValues = std::array<std::optional<float>, RecordChannels>;
using TotalValues = std::array<std::optional<double>, RecordChannels>;

// Each writer fills exactly its record's bytes at `at`; the caller makes room.
void writeDayHeader(uint8_t* at, const BrokenTime& day);
void writeSlotRecord(uint8_t* at, const SlotValues& values);
// The dated totals and the readings record share this layout.
void writeTotalsRecord(uint8_t* at, const BrokenTime& time, const TotalValues& values);

}  // namespace kvelt
