#pragma once

namespace kvelt {

// The window's look and the process settings every Qt run of the program shares (the
// program itself and its tests); call once the QApplication exists.
void prepareWindowApplication();

// The program with its window: creates the Workspace with the computer's clock, the files
// and the serial port, opens the main window and runs it modally; when it closes, however
// it closes, the meter register is saved. Returns the process's exit code.
int runWindowApplication(int argc, char** argv);

}  // namespace kvelt
