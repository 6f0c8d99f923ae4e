#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/meter_register.h"

namespace kvelt::test {

// A register entry as a test needs one: the serial, a modem number of up to two characters,
// ratios 1 and MK 1 unless the test sets them.
inline MeterDescription registerEntry(int32_t serial, std::string_view modem = {}) {
    MeterDescription entry;
    entry.serialNumber = serial;
    for (std::size_t i = 0; i < modem.size() && i < 2; ++i) entry.modemNumber[i] = modem[i];
    entry.kti = 1.0f;
    entry.ktu = 1.0f;
    entry.mk = 1;
    return entry;
}

// The bytes of a kvebaza.kvb holding the entries in their order.
inline std::vector<uint8_t> registerFileBytes(const std::vector<MeterDescription>& entries) {
    std::vector<uint8_t> file;
    for (const MeterDescription& entry : entries) {
        uint8_t bytes[MeterDescription::FileSize];
        encodeMeterDescription(entry, bytes);
        file.insert(file.end(), bytes, bytes + sizeof bytes);
    }
    return file;
}

}  // namespace kvelt::test
