#pragma once

#include <string>
#include <string_view>

namespace kvelt {

// The two checksum characters of a block: the link's frameChecksum, high half-byte first,
// each half-byte as its hexadecimal digit.
std::string checksumDigits(std::string_view block);

// Appends the checksum trailer to a reply block: the two digits of the block as it stands,
// then CR. A wrong trailer (for faults) has digits of the checksum plus one, which never
// match the right ones, not even in the client's "digit + 22" form.
void appendChecksumTrailer(std::string& block, bool wrong = false);

}  // namespace kvelt
