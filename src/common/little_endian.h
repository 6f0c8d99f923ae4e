/*
 * Stores and loads numbers at a raw byte pointer, low byte first. Floating-point values travel as
 * their bit patterns through the uint32 pair, which alone fixes the byte order. The caller
 * provides four bytes, or eight for a double; nothing is checked, and the pointer needs no
 * alignment.
 */
#pragma once

#include <bit>
#include <cstdint>

namespace kvelt {

// Little-endian fields of the data files, byte by byte, whatever the host's order.

inline void putUint32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
inline uint32_t getUint32(const uint8_t* at) {
    // Widening before the shift keeps the top byte out of signed int arithmetic.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
           uint32_t{at[3]} << 24;
}

inline void putInt32(uint8_t* at, int32_t value) { putUint32(at, static_cast<uint32_t>(value)); }
inline int32_t getInt32(const uint8_t* at) { return static_cast<int32_t>(getUint32(at)); }

inline void putFloat(uint8_t* at, float value) { putUint32(at, std::bit_cast<uint32_t>(value)); }
inline float getFloat(const uint8_t* at) { return std::bit_cast<float>(getUint32(at)); }

inline void putDouble(uint8_t* at, double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    putUint32(at, static_cast<uint32_t>(bits));
    putUint32(at + 4, static_cast<uint32_t>(bits >> 32));
}
inline double getDouble(const uint8_t* at) {
    return std::bit_cast<double>(uint64_t{getUint32(at)} | uint64_t{getUint32(at + 4)} << 32);
}

}  // namespace kvelt
