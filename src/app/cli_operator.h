#pragma once

#include <string>

#include "app/cli_options.h"
#include "ui/headless_controls.h"

namespace kvelt {

// Sets the controls that the options name as an operator would in the opened window: picks
// the combo box items, chooses the work folder through ":::" with the folder browser
// answering the given folder, types each field and leaves it, and clicks the check boxes
// whose state must change. False, with problem, when the window would not let an operator
// do it (a disabled box); nothing is changed then.
bool operateWindow(const CliOptions& options, HeadlessControls& controls, std::string& problem);

// "Просмотр" on options.file, as the file-open dialog would give it.
void viewFile(const CliOptions& options, HeadlessControls& controls);
// Types the fields 1038 to 1040 the options name, leaves each, and clicks "Запись файла".
void rewriteViewedFile(const CliOptions& options, HeadlessControls& controls);

// A folder as the folder browser gives it: absolute, without a trailing separator.
std::string browsedFolder(const std::string& folder);

}  // namespace kvelt
