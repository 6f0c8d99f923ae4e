#pragma once

#include <QDialog>

#include "ui/archive_lookup.h"

class QAction;
class QDateEdit;

namespace kvelt {

class Controls;
class MainDialog;
class ProfileChartOpener;
struct Workspace;

// The days of a meter's history to draw: two date fields, the first and the last day.
class HistoryRangeDialog : public QDialog {
public:
    HistoryRangeDialog(int32_t serial, DayRange range, QWidget* parent);

    QDateEdit* fromField() const { return from_; }
    QDateEdit* toField() const { return to_; }
    DayRange range() const;

private:
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
};

// The context-menu item "Профиль из архива…": the meter selected in list 1023, the days the
// operator chooses (the last 30 at first), and its intervals from the archive drawn in the
// window "Профиль нагрузки", as kvelt --chart --serial draws them. Without a selected meter,
// an archive, or any interval on those days, a message tells why and the archive is not made.
// The values carry KTI × KTU of each read when box 1045 is checked.
class ArchiveHistoryOpener : public QObject {
public:
    ArchiveHistoryOpener(MainDialog& dialog, Workspace& workspace, Controls& controls, ProfileChartOpener& chart);

    QAction* openAction() const { return action_; }
    // What the item last looked up; empty before the first lookup.
    const std::optional<HistoryLookup>& lastLookup() const { return last_; }

    void open();

private:
    MainDialog& dialog_;
    Workspace& workspace_;
    Controls& controls_;
    ProfileChartOpener& chart_;
    QAction* action_ = nullptr;
    std::optional<HistoryLookup> last_;
};

}  // namespace kvelt
