/*
 * Adds a menu item that draws a meter's archived intervals. The opener takes the selected serial
 * number, lets HistoryRangeDialog ask for the days, looks the intervals up and hands them to the
 * profile chart. What stops the lookup comes back as a status and becomes a message, and the last
 * result stays in last_.
 */
#include "ui/qt/archive_history_window.h"

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "poll/workspace.h"
#include "ui/archive_history.h"
#include "ui/qt/date_numbers.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/profile_window.h"

namespace kvelt {

namespace {

QString itemText() { return QString::fromUtf8("Профиль из архива…"); }

// The day is a number such as 20260329. The accessible name is given by the caller because the
// form's label is a separate widget.
QDateEdit* dateField(int32_t day, const QString& name, QWidget* parent) {
    auto* field = new QDateEdit(dateOfNumber(day), parent);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    field->setAccessibleName(name);
    return field;
}

}  // namespace

HistoryRangeDialog::HistoryRangeDialog(int32_t serial, DayRange range, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("Профиль из архива"));
    from_ = dateField(range.fromDay, QString::fromUtf8("С"), this);
    to_ = dateField(range.toDay, QString::fromUtf8("По"), this);
    auto* form = new QFormLayout();
    form->addRow(QString::fromUtf8("С"), from_);
    form->addRow(QString::fromUtf8("По"), to_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Счетчик %1").arg(serial), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The order of the two days is not checked here; a first day after the last one is left to the
// lookup, which has a status for it.
DayRange HistoryRangeDialog::range() const { return {dateNumberOf(from_->date()), dateNumberOf(to_->date())}; }

ArchiveHistoryOpener::ArchiveHistoryOpener(MainDialog& dialog, Workspace& workspace, Controls& controls,
                                           ProfileChartOpener& chart)
    : QObject(&dialog), dialog_(dialog), workspace_(workspace), controls_(controls), chart_(chart) {
    // The dialog owns the item, and the connection ends with this opener.
    action_ = new QAction(itemText(), &dialog);
    connect(action_, &QAction::triggered, this, &ArchiveHistoryOpener::open);
    dialog.addAction(action_);
}

void ArchiveHistoryOpener::open() {
    std::string path = archivePathOf(workspace_);
    std::optional<int32_t> serial = selectedMeterSerial(controls_);
    if (serial) {
        HistoryRangeDialog ask(*serial, defaultHistoryRange(workspace_.clock), &dialog_);
        // Cancel returns before last_ is touched, so lastLookup() still gives the previous result.
        if (ask.exec() != QDialog::Accepted) return;
        last_ = lookUpHistory(path, serial, ask.range());
    } else {
        // With no meter selected there is nothing to ask, but the lookup still runs, so that this
        // case gets its status and message in the same way as the others.
        last_ = lookUpHistory(path, serial, {});
    }
    if (last_->status != LookupStatus::Found) {
        controls_.showMessage(lookupMessage(last_->status, path, last_->detail));
        return;
    }
    // The ratios box is read only now, after the dialog has closed and the lookup has succeeded.
    chart_.show(historyProfile(last_->serial, last_->intervals, controls_.isChecked(RatiosCheck)));
}

}  // namespace kvelt
