#pragma once

#include <QObject>

class QAction;

namespace kvelt {

class MainDialog;
class WindowController;

// The context-menu items "Прочитать все приборы" and "Прочитать все приборы (с последнего
// чтения)": every meter of the register read in turn, as kvelt-cli read-all reads them, at
// the depth the window shows or, with the second item, each meter from the day of its last
// read (read-all --since-last); the shown depth stays as it was. Two items rather than a
// question at start: the nightly read is one choice away, and the first item does what it
// always did. The progress bar goes through the meters, list 1022 gives one line per meter
// and follows them to the totals and the failed meters at its end, and the reads' messages
// go onto those lines instead of message boxes, so a meter that fails does not hold the
// batch. The operator's input waits meanwhile; Esc ends the batch once the meter being read
// is done (its files are written whole) and closes nothing.
class BatchReadCommand : public QObject {
public:
    BatchReadCommand(MainDialog& dialog, WindowController& window);

    QAction* action() const { return action_; }
    QAction* sinceLastAction() const { return sinceLastAction_; }
    void run(bool sinceLast = false);

private:
    MainDialog& dialog_;
    WindowController& window_;
    QAction* action_ = nullptr;
    QAction* sinceLastAction_ = nullptr;
    bool running_ = false;
};

}  // namespace kvelt
