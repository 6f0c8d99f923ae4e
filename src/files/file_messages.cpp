/*
 * Joins three pieces into one message, converting only the path to code page 1251.
 */
#include "files/file_messages.h"

#include <cstring>
#include <string>

#include "common/cp1251.h"

namespace kvelt {

void showPathMessage(MessageSink& messages, std::string_view text, std::string_view path,
                     std::string_view tail) {
    char message[512];
    std::size_t used = 0;
    std::string shownPath = utf8ToCp1251(path);
    for (std::string_view piece : {text, std::string_view(shownPath), tail}) {
        // After a 12-byte text, a 600-byte path gets 500 bytes and the tail none.
        std::size_t count = piece.size() < sizeof message - used ? piece.size()
                                                                 : sizeof message - used;
        // The default tail's data pointer is null, which memcpy must not receive.
        if (count > 0) std::memcpy(message + used, piece.data(), count);
        used += count;
    }
    messages.showMessage({message, used});
}

}  // namespace kvelt
