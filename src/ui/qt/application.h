#pragma once

#include <functional>

#include "ui/controls.h"

namespace kvelt {

class MainDialog;
class WindowController;

// The window's look and the process settings every Qt run of the program shares (the
// program itself and its tests); call once the QApplication exists.
void prepareWindowApplication();

// Opens the window logic on the dialog, runs the dialog modally and closes the window logic
// with the result: Ok from "Выход", Cancel from every other way of closing.
CloseResult runMainDialog(MainDialog& dialog, WindowController& window);

// The program with its window: creates the Workspace with the computer's clock, the files
// and the serial port, opens the main window and runs it modally; when it closes, however
// it closes, the meter register is saved. Returns the process's exit code. watchDialog, when
// given, sees the dialog before it runs (the start-up benchmark watches for its first paint).
int runWindowApplication(int argc, char** argv,
                         const std::function<void(MainDialog&)>& watchDialog = {});

}  // namespace kvelt
