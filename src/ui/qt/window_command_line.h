#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QStringList>

namespace kvelt {

// What the window program was asked to do on its command line.
struct WindowCommandLine {
    enum class Outcome { Run, Help, Version, UsageError };

    Outcome outcome = Outcome::Run;
    std::optional<std::string> folder;  // --folder DIR: work in DIR (made when missing)
    bool userFolder = false;            // --user-folder: work in $XDG_DATA_HOME/kvelt
    std::string problem;                // for UsageError
};

// Reads the arguments (the program's name first). With qtOptionsPossible the arguments may
// still hold Qt's own options (-platform, -style ...), which QApplication takes away later:
// when there is an option the parser does not know, only --help and --version are answered
// and the rest waits for the arguments Qt leaves.
WindowCommandLine parseWindowCommandLine(const QStringList& arguments, bool qtOptionsPossible);

// Why Qt would find no display to open the window on, from the platform the arguments
// (-platform, -display) or QT_QPA_PLATFORM choose and DISPLAY, WAYLAND_DISPLAY; none when
// it would, or when the platform needs none (offscreen). environment reads a variable,
// null when it is not set.
std::optional<std::string> missingDisplay(const QStringList& arguments,
                                          const std::function<const char*(const char*)>& environment);

// The text of --help.
std::string_view windowUsageText();

// Exit statuses of the window program besides 0.
inline constexpr int WindowExitUsage = 64;
inline constexpr int WindowExitFolderUnusable = 73;
inline constexpr int WindowExitNoDisplay = 69;

}  // namespace kvelt
