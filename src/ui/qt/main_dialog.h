#pragma once

#include <array>

#include <QDialog>

#include "ui/controls.h"
#include "ui/qt/dialog_layout.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;

namespace kvelt {

class DialogUnits;

// The main window: every control of the dialog in its tab order, placed and sized from the
// dialog units, with its labels. It owns the widgets and the window's own behaviour (Enter
// does nothing, Esc and the close button close it with the cancel result, the About item);
// QtControls drives the controls and routes their notifications.
class MainDialog : public QDialog {
public:
    MainDialog();

    // The widget of a control, or nullptr when the dialog has no such control.
    QWidget* control(ControlId id) const;
    // The layout entry of a control, or nullptr.
    const ControlLayout* layoutOf(ControlId id) const;

    // The typed widgets; nullptr when the control is of another kind.
    QLineEdit* editField(ControlId id) const;
    QListWidget* listBox(ControlId id) const;
    QComboBox* comboBox(ControlId id) const;
    QCheckBox* checkBox(ControlId id) const;
    QProgressBar* progressBar() const;

    // The item that opens the About box, offered in the window's context menu.
    QAction* aboutAction() const { return aboutAction_; }
    void showAbout();

    // Closing: done() marks the window as closing before it hides, so that leaving the
    // focused field on the way out is not taken for the operator's doing.
    void done(int result) override;
    bool isClosing() const { return closing_; }

    // While a command runs inside a handler the window only repaints; a close request from
    // the title bar meanwhile is ignored.
    void setBusy(bool busy) { busy_ = busy; }

    // A command in progress shows its state before the caption ("Чтение счетчика 40% — ...");
    // an empty state restores the caption.
    void showCommandState(const QString& state);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int FirstId = 1000;
    static constexpr int LastId = 1053;
    static int slot(ControlId id) { return static_cast<int>(id) - FirstId; }
    static bool inRange(ControlId id) { return id >= FirstId && id <= LastId; }

    QWidget* createControl(const ControlLayout& layout);
    void createLabel(const LabelLayout& layout);
    // The table's size, or wider where a control grew past its right edge.
    void widenForGrownControls(const DialogUnits& units);

    std::array<QWidget*, LastId - FirstId + 1> controls_{};
    std::array<const ControlLayout*, LastId - FirstId + 1> layouts_{};
    QAction* aboutAction_ = nullptr;
    bool closing_ = false;
    bool busy_ = false;
};

}  // namespace kvelt
