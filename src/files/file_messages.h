#pragma once

#include <string_view>

#include "common/cp1251.h"
#include "common/message_sink.h"

namespace kvelt {

inline constexpr std::string_view NotOpenedText = "Не открыт файл "_cp;
inline constexpr std::string_view NotWrittenText = "Не записан файл "_cp;
inline constexpr std::string_view FreeRoomHint =
    "\n\r  Проверьте наличие свободного места на диске.\n\r"_cp;

// Shows text, then path, then tail as one message (a fixed buffer; an overlong path is cut).
// The path is in the file system's encoding and shown in code page 1251, a character the
// code page does not have as "?".
void showPathMessage(MessageSink& messages, std::string_view text, std::string_view path,
                     std::string_view tail = {});

}  // namespace kvelt
