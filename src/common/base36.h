#pragma once

namespace kvelt {

// The 36 one-character digits "0".."9", "A".."Z", indexed 0..35. Entries 0..15 are the
// hexadecimal digits of checksums and value fields; the exchange file name uses all 36.
inline constexpr char Base36Digits[37] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace kvelt
