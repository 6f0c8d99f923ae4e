#include "files/file_messages.h"

#include <cstring>

namespace kvelt {

void showPathMessage(MessageSink& messages, std::string_view text, std::string_view path,
                     std::string_view tail) {
    char message[512];
    std::size_t used = 0;
    for (std::string_view piece : {text, path, tail}) {
        std::size_t count = piece.size() < sizeof message - used ? piece.size()
                                                                 : sizeof message - used;
        if (count > 0) std::memcpy(message + used, piece.data(), count);
        used += count;
    }
    messages.showMessage({message, used});
}

}  // namespace kvelt
