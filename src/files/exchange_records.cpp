/*
 * Encodes the exchange file's records into the caller's buffer and computes where the next one
 * starts.
 */
#include "files/exchange_records.h"

#include "common/little_endian.h"

namespace kvelt {

// Two days with 96 slot records in all give the header size plus 2 × 7 + 96 × 16 = 1550 bytes.
int32_t profileRecordOffset(int32_t dayCount, int32_t recordCount) {
    return static_cast<int32_t>(ExchangeImage::HeaderSize) + static_cast<int32_t>(DayHeaderSize) * dayCount +
           static_cast<int32_t>(SlotRecordSize) * recordCount;
}

void writeDayHeader(uint8_t* at, const BrokenTime& day) {
    writeTimeStamp7(at, day);
}

void writeSlotRecord(uint8_t* at, const SlotValues& values) {
    for (const std::optional<float>& value : values) {
        // The marker fills a blank's place, so later channels keep their offsets.
        putFloat(at, value.value_or(BlankSlotValue));
        at += sizeof(float);
    }
}

void writeTotalsRecord(uint8_t* at, const BrokenTime& time, const TotalValues& values) {
    writeTimeStamp7(at, time);
    at += TimeStamp7Size;
    for (const std::optional<double>& value : values) {
        putDouble(at, value.value_or(BlankTotalValue));
        at += sizeof(double);
    }
}

}  // namespace kvelt
