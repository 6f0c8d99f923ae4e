#pragma once

#include <functional>

#include <QDialog>

#include "ui/archive_lookup.h"

class QAction;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace kvelt {

class Controls;
class MainDialog;
struct Workspace;

// "Пропуски": the days the archive lacks of the register's meters, as kvelt-cli gaps lists
// them (a day never read, or one with blank or missing half-hours), one row a day, from the
// day in the date field to yesterday. Another day in the field looks again.
class GapsDialog : public QDialog {
public:
    using LookUp = std::function<GapsLookup(int32_t sinceDay)>;
    GapsDialog(LookUp lookUp, const GapsLookup& first, QWidget* parent);

    QDateEdit* sinceField() const { return since_; }
    QTableWidget* table() const { return table_; }
    QLabel* summary() const { return summary_; }
    // What the table shows.
    const GapsLookup& shown() const { return shown_; }

private:
    void showLookup(const GapsLookup& lookup);

    LookUp lookUp_;
    GapsLookup shown_;
    QDateEdit* since_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
};

// The context-menu item "Пропуски…": the gaps of every meter of the register since 45 days
// back. Without an archive, or with an empty register, a message tells why and no dialog
// opens; the archive is not made.
class ArchiveGapsOpener : public QObject {
public:
    ArchiveGapsOpener(MainDialog& dialog, Workspace& workspace, Controls& controls);

    QAction* openAction() const { return action_; }
    // What the item last looked up at opening; empty before the first.
    const std::optional<GapsLookup>& lastLookup() const { return last_; }

    void open();

private:
    GapsLookup lookUp(int32_t sinceDay);

    MainDialog& dialog_;
    Workspace& workspace_;
    Controls& controls_;
    QAction* action_ = nullptr;
    std::optional<GapsLookup> last_;
};

}  // namespace kvelt
