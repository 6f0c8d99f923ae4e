/*
 * Reads the meters of the register one after another from two menu items that differ only in the
 * plan's sinceLast flag. For the length of a run, BatchInput filters the application's events and
 * is also the progress object the batch calls back: it shows the position, passes on outcomes and
 * answers whether to stop. The reading blocks the event loop, so waiting input is taken only when
 * the batch asks that question.
 */
#include "ui/qt/batch_read_command.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "ui/window_controller.h"
#include "ui/meter_batch.h"
#include "ui/qt/main_dialog.h"

namespace kvelt {

namespace {

constexpr const char* ItemText = "Прочитать все приборы";
constexpr const char* SinceLastItemText = "Прочитать все приборы (с последнего чтения)";

// Only input counts here. Other events, such as painting and timers, pass the filter, so the
// window can still redraw during a batch.
bool isOperatorInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
    }
}

// While the batch runs the operator's input reaches no control; Esc, whenever pressed, asks
// the batch to stop between two meters.
class BatchInput : public QObject, public BatchProgress {
public:
    BatchInput(MainDialog& dialog, QString name, OutcomeView* outcomeView)
        : dialog_(dialog), name_(std::move(name)), outcomeView_(outcomeView) {
        // A filter on the application object sees an event before its receiver does, so Esc is
        // noticed whichever widget or window has the focus.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BatchInput() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The index counts from 0: index 2 of 12 meters is shown as the item's text followed by 3/12.
    void starting(int index, int count) override {
        dialog_.showCommandState(QStringLiteral("%1 %2/%3")
                                     .arg(name_)
                                     .arg(index + 1)
                                     .arg(count));
    }

    // A read that is not listed is not passed on, and the window may have no outcome view at all.
    void finished(const MeterRead& read) override {
        if (read.listed && outcomeView_) outcomeView_->readDone(read.outcome);
    }

    bool stopRequested() override {
        // The input that waited during the read arrives now, and only here.
        dialog_.setBusy(true);
        QCoreApplication::processEvents();
        dialog_.setBusy(false);
        // The flag is not reset during a run, so once Esc is pressed each later call also answers
        // true. The next run starts with a new object and a clear flag.
        return escPressed_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isOperatorInput(event->type())) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            escPressed_ = true;
        // True ends the event's delivery here, Esc included, so the dialog does not close on it.
        return true;
    }

private:
    MainDialog& dialog_;
    QString name_;  // the item's text, shown with the progress
    OutcomeView* outcomeView_;
    bool escPressed_ = false;
};

}  // namespace

BatchReadCommand::BatchReadCommand(MainDialog& dialog, WindowController& window)
    : QObject(&dialog), dialog_(dialog), window_(window) {
    action_ = new QAction(QString::fromUtf8(ItemText), &dialog);
    connect(action_, &QAction::triggered, this, [this] { run(false); });
    dialog.addAction(action_);
    sinceLastAction_ = new QAction(QString::fromUtf8(SinceLastItemText), &dialog);
    connect(sinceLastAction_, &QAction::triggered, this, [this] { run(true); });
    dialog.addAction(sinceLastAction_);
}

void BatchReadCommand::run(bool sinceLast) {
    // stopRequested handles events while this call is still on the stack, so run can be entered
    // again; the second call must do nothing.
    if (running_) return;
    running_ = true;
    {
        // The inner block sets how long input is held back: the destructor removes the filter, and
        // that must come after the last stopRequested below.
        BatchInput input(dialog_, QString::fromUtf8(sinceLast ? SinceLastItemText : ItemText),
                         window_.outcomeView());
        BatchPlan plan;
        plan.sinceLast = sinceLast;
        readMeterBatch(plan, window_, BatchMessages::InProtocolList, input);
        // Input that waited during the last read is taken here too: an Esc meant for the
        // batch must not close the window.
        input.stopRequested();
    }
    // An empty text takes the last meter's progress away.
    dialog_.showCommandState({});
    running_ = false;
}

}  // namespace kvelt
