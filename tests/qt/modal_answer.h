#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace kvelt::test {

// Answers the next modal window (a message box, a file dialog, the About box) from inside
// its own event loop: `answer` gets the window once it is shown and must close it.
inline void answerNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

}  // namespace kvelt::test
