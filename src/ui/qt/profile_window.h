#pragma once

#include <array>

#include <QWidget>

#include "files/exchange_profile.h"

class QAction;
class QCheckBox;
class QPushButton;

namespace kvelt {

class Controls;
class MainDialog;
class ProfileChartView;
struct Workspace;

// The window "Профиль нагрузки": the chart with a box per channel that shows or hides it, a
// button that shows the whole profile again and one that saves the chart as a PNG picture.
// A child window of the main dialog, so that the dialog's modal run does not block it.
class ProfileWindow : public QWidget {
public:
    ProfileWindow(const LoadProfile& profile, QWidget* parent);

    ProfileChartView& chartView() { return *view_; }
    QCheckBox* channelBox(int channel) const { return boxes_[static_cast<std::size_t>(channel)]; }

    // Saves the chart as shown; false when the file could not be written.
    bool savePng(const QString& path) const;

private:
    void chooseAndSavePng();

    ProfileChartView* view_ = nullptr;
    std::array<QCheckBox*, ProfileChannelCount> boxes_{};
};

// Opens the profile window from the main dialog: the context-menu item "Профиль нагрузки" and
// a double click on list 1034, once "Просмотр" has shown a file (the list names it). The
// values carry KTI × KTU of the file when box 1045 is checked.
class ProfileChartOpener : public QObject {
public:
    ProfileChartOpener(MainDialog& dialog, Workspace& workspace, Controls& controls);

    QAction* openAction() const { return action_; }
    // The window last opened, or nullptr.
    ProfileWindow* window() const { return window_; }

    void open();
    // Shows a profile in the window, in place of the one it showed.
    void show(const LoadProfile& profile);

private:
    MainDialog& dialog_;
    Workspace& workspace_;
    Controls& controls_;
    QAction* action_ = nullptr;
    ProfileWindow* window_ = nullptr;
};

}  // namespace kvelt
