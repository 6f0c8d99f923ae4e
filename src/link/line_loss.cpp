/*
 * Maps a loss cause to fixed text; a value outside the enum ends up empty, like None.
 */
#include "link/line_loss.h"

#include "common/cp1251.h"

namespace kvelt {

std::string_view lineLossText(LineLossCause cause) {
    switch (cause) {
        case LineLossCause::None: break;
        case LineLossCause::ServerClosed: return "соединение с сервером порта закрыто"_cp;
    }
    return {};
}

}  // namespace kvelt
