#include "ui/qt/batch_read_command.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "ui/main_window.h"
#include "ui/meter_batch.h"
#include "ui/qt/main_dialog.h"

namespace kvelt {

namespace {

constexpr const char* ItemText = "Прочитать все приборы";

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
    BatchInput(MainDialog& dialog, OutcomeView* outcomeView) : dialog_(dialog), outcomeView_(outcomeView) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BatchInput() override { QCoreApplication::instance()->removeEventFilter(this); }

    void starting(int index, int count) override {
        dialog_.showCommandState(QStringLiteral("%1 %2/%3")
                                     .arg(QString::fromUtf8(ItemText))
                                     .arg(index + 1)
                                     .arg(count));
    }

    void finished(const MeterRead& read) override {
        if (read.listed && outcomeView_) outcomeView_->readDone(read.outcome);
    }

    bool stopRequested() override {
        // The input that waited during the read arrives now, and only here.
        dialog_.setBusy(true);
        QCoreApplication::processEvents();
        dialog_.setBusy(false);
        return escPressed_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isOperatorInput(event->type())) return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            escPressed_ = true;
        return true;
    }

private:
    MainDialog& dialog_;
    OutcomeView* outcomeView_;
    bool escPressed_ = false;
};

}  // namespace

BatchReadCommand::BatchReadCommand(MainDialog& dialog, MainWindow& window)
    : QObject(&dialog), dialog_(dialog), window_(window) {
    action_ = new QAction(QString::fromUtf8(ItemText), &dialog);
    connect(action_, &QAction::triggered, this, &BatchReadCommand::run);
    dialog.addAction(action_);
}

void BatchReadCommand::run() {
    if (running_) return;
    running_ = true;
    {
        BatchInput input(dialog_, window_.outcomeView());
        readMeterBatch(BatchPlan{}, window_, BatchMessages::InProtocolList, input);
        // Input that waited during the last read is taken here too: an Esc meant for the
        // batch must not close the window.
        input.stopRequested();
    }
    dialog_.showCommandState({});
    running_ = false;
}

}  // namespace kvelt
