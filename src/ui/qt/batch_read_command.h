#pragma once

#include <QObject>

class QAction;

namespace kvelt {

class MainDialog;
class MainWindow;

// The context-menu item "Прочитать все приборы": every meter of the register read in turn at
// the depth the window shows, as kvelt-cli read-all reads them (without --since-last). The
// progress bar goes through the meters, list 1022 gives one line per meter and follows them
// to the totals and the failed meters at its end, and the reads' messages go onto those lines instead of message boxes, so a meter that fails does not
// hold the batch. The operator's input waits meanwhile; Esc ends the batch once the meter
// being read is done (its files are written whole) and closes nothing.
class BatchReadCommand : public QObject {
public:
    BatchReadCommand(MainDialog& dialog, MainWindow& window);

    QAction* action() const { return action_; }
    void run();

private:
    MainDialog& dialog_;
    MainWindow& window_;
    QAction* action_ = nullptr;
    bool running_ = false;
};

}  // namespace kvelt
