#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

// The operator's actions on the widgets, sent as the events the window system would send.
namespace kvelt::test {

inline void pressKey(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

inline void typeText(QWidget* target, const QString& text) {
    for (QChar c : text) pressKey(target, 0, QString(c));
}

inline void sendMouse(QWidget* target, QEvent::Type type, QPoint at,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QPointF local(at);
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(target, &event);
}

// A click on a list line: press and release on it, with the keys held down.
inline void clickLine(QListWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QPoint at = list->visualItemRect(list->item(row)).center();
    sendMouse(list->viewport(), QEvent::MouseButtonPress, at, modifiers);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, at, modifiers);
}

// A double click on a list line: the first click selects, the second reports the double click.
inline void doubleClickLine(QListWidget* list, int row) {
    clickLine(list, row);
    QPoint at = list->visualItemRect(list->item(row)).center();
    sendMouse(list->viewport(), QEvent::MouseButtonDblClick, at);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, at);
}

// Moves the keyboard focus as the Tab key does; the window must be shown and active.
inline void moveFocusTo(QWidget* widget) { widget->setFocus(Qt::TabFocusReason); }

}  // namespace kvelt::test
