#pragma once

#include <string>

namespace kvelt {

// The folder a program works in (kvelt.ini, kvebaza.kvb): the current folder unless an option
// names another. These helpers run once at start-up, before the window logic opens.

// The user's own folder for kvelt: $XDG_DATA_HOME/kvelt, or $HOME/.local/share/kvelt when
// XDG_DATA_HOME is unset, empty or not absolute (as the base directory rules say). Either
// argument may be null (the variable unset). Empty when neither gives an absolute folder.
std::string userProgramFolder(const char* xdgDataHome, const char* home);

// Makes the folder with its parents when missing and makes it the process's current folder.
// On failure returns false and problem says why, naming the folder.
bool enterProgramFolder(const std::string& folder, std::string& problem);

// enterProgramFolder on userProgramFolder of this process's environment.
bool enterUserProgramFolder(std::string& problem);

}  // namespace kvelt
