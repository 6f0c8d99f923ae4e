#pragma once

#include <QObject>

#include "ui/controls.h"

namespace kvelt {

class MainDialog;

// The controls of the Qt window. Texts cross here between code page 1251 (the program) and
// Unicode (the widgets); paths between the file system's encoding and Unicode. Notifications reach the ControlEvents as the dialog's controls
// raise them: a text set by the program raises one textChanged, as typing does; leaving an
// edit field raises focusLost; buttons and check boxes raise clicked when the operator clicks
// them; list boxes raise selectionChanged only for the operator's choices and doubleClicked.
// Nothing else the program sets raises a notification.
class QtControls : public QObject, public Controls {
public:
    explicit QtControls(MainDialog& dialog);

    void setEvents(ControlEvents* events) override { events_ = events; }

    std::string text(ControlId id) const override;
    void setText(ControlId id, std::string_view text) override;

    void clearList(ControlId id) override;
    void addLine(ControlId id, std::string_view line) override;
    int lineCount(ControlId id) const override;
    std::string line(ControlId id, int index) const override;
    int selectedLine(ControlId id) const override;
    void selectLine(ControlId id, int index) override;
    void showLastLine(ControlId id) override;

    int selectedIndex(ControlId id) const override;
    void setSelectedIndex(ControlId id, int index) override;
    int itemCount(ControlId id) const override;
    std::string itemText(ControlId id, int index) const override;

    bool isChecked(ControlId id) const override;
    void setChecked(ControlId id, bool checked) override;

    bool isEnabled(ControlId id) const override;
    void setEnabled(ControlId id, bool enabled) override;
    void setFocus(ControlId id) override;

    void progressRange(int& low, int& high) const override;
    void setProgressPosition(int position) override;
    void stepProgress(int delta) override;

    void showMessage(std::string_view text) override;
    bool askYesNo(std::string_view text) override;
    bool browseFolder(std::string& chosenFolder) override;
    bool chooseFile(std::string_view startFolder, std::string& chosenFile) override;

    void closeWindow(CloseResult result) override;

    MainDialog& dialog() { return dialog_; }

protected:
    // Focus leaving an edit field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectNotifications();
    // Lets the window repaint while a command runs in a handler; no input is handled.
    void repaintNow();

    MainDialog& dialog_;
    ControlEvents* events_ = nullptr;
    ControlId runningCommand_ = ControlId{};  // the read or the scan in progress, shown in the title
};

}  // namespace kvelt
