#pragma once

#include <string_view>

#include "ui/controls.h"

namespace kvelt {

// The lists that show the four energy totals, in channel order: A+, A-, R+, R-.
inline constexpr ControlId ReadingLists[4] = {ActiveImportedList, ActiveExportedList,
                                              ReactiveImportedList, ReactiveExportedList};

// Writes a one-line display list: emptied, then the line.
inline void showOneLine(Controls& controls, ControlId list, std::string_view line) {
    controls.clearList(list);
    controls.addLine(list, line);
}

}  // namespace kvelt
