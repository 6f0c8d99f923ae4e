#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "poll/workspace.h"
#include "ui/controls.h"
#include "ui/view_outcome.h"

namespace kvelt {

// The header time of an exchange file as 19 characters: each byte of the seven as two
// characters '0' + half (so 10..15 show as ':'..'?'), with points, a blank and colons
// between them: 0x20 0x03 0x10 0x12 0x10 0x20 0x30 gives "2003.10.12 10:20:30".
struct HeaderTimeText {
    static constexpr std::size_t Length = 19;
    char text[Length + 1] = {};
    std::string_view view() const { return {text, Length}; }
};
HeaderTimeText formatHeaderTime(const uint8_t* timeStamp7);

// "Просмотр": reads the exchange file the operator chooses into the ExchangeImage and shows
// its header and readings. The file's title stays in list 1034 only when the file was
// accepted whole; that line is what allows a rewrite. Returns what it showed, or why not.
ViewOutcome viewExchangeFile(Workspace& workspace, Controls& controls);

// "Запись файла": writes the viewed file back with the KTI, KTU and MK of fields 1038 to
// 1040, everything else as it was read. The new content replaces the file only once it is
// complete on the disk. Once per view: list 1034 is emptied.
RewriteOutcome rewriteExchangeFile(Workspace& workspace, Controls& controls);

}  // namespace kvelt
