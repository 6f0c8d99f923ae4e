/*
 * Shows the gaps of the archive in a table and adds the menu action that opens it.
 * ArchiveGapsOpener looks up first and creates the modal dialog only when that succeeds, handing
 * over the result and a callback for further look-ups. The dialog itself knows neither workspace
 * nor archive: a new date goes through the callback, and the answer replaces the table and the
 * summary line.
 */
#include "ui/qt/gaps_dialog.h"

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "files/meter_register.h"
#include "poll/workspace.h"
#include "ui/qt/date_numbers.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

QString itemText() { return QString::fromUtf8("Пропуски…"); }

// The order must match the list of GapRow fields in showLookup(), which fills the columns by
// position; the number of titles also sets the number of columns.
const char* const ColumnTitles[] = {"Счетчик", "Дата", "Состояние", "Интервалов", "Пустых", "Нет в архиве"};

}  // namespace

GapsDialog::GapsDialog(LookUp lookUp, const GapsLookup& first, QWidget* parent)
    : QDialog(parent), lookUp_(std::move(lookUp)) {
    setWindowTitle(QString::fromUtf8("Пропуски в архиве"));
    since_ = new QDateEdit(dateOfNumber(first.range.fromDay), this);
    since_->setCalendarPopup(true);
    since_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The last day stays that of the first look-up while the dialog is open, even if a later one
    // ends on another day.
    since_->setMaximumDate(dateOfNumber(first.range.toDay));
    since_->setAccessibleName(QString::fromUtf8("С даты"));
    summary_ = new QLabel(this);
    table_ = new QTableWidget(0, static_cast<int>(std::size(ColumnTitles)), this);
    QStringList titles;
    for (const char* title : ColumnTitles) titles << QString::fromUtf8(title);
    table_->setHorizontalHeaderLabels(titles);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->setAccessibleName(windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* sinceRow = new QHBoxLayout();
    sinceRow->addWidget(new QLabel(QString::fromUtf8("С даты"), this));
    sinceRow->addWidget(since_);
    sinceRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sinceRow);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(640, 480);

    showLookup(first);
    // Connected only after the field is set up and the first result shown, so opening the dialog
    // does not look up a second time. A choice of 5 March 2026 reaches the callback as 20260305.
    connect(since_, &QDateEdit::dateChanged, this,
            [this](const QDate& date) { showLookup(lookUp_(dateNumberOf(date))); });
}

// Serves both the first result and each later one. The argument may be a temporary, so a copy is
// kept for shown(). Any status but Found empties the table and puts the reason in the summary
// line, leaving the date field usable for another try.
void GapsDialog::showLookup(const GapsLookup& lookup) {
    shown_ = lookup;
    std::vector<GapRow> rows = lookup.status == LookupStatus::Found ? gapRows(lookup.meters) : std::vector<GapRow>{};
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const GapRow& gap = rows[static_cast<std::size_t>(row)];
        int column = 0;
        // The table takes ownership of each new item and deletes the one it replaces.
        for (const std::string* text : {&gap.serial, &gap.date, &gap.state, &gap.intervals, &gap.blank, &gap.missing})
            table_->setItem(row, column++, new QTableWidgetItem(toQString(*text)));
    }
    table_->resizeColumnsToContents();
    summary_->setText(toQString(lookup.status == LookupStatus::Found ? gapsSummary(lookup)
                                                                     : lookupMessage(lookup.status, {}, lookup.detail)));
}

ArchiveGapsOpener::ArchiveGapsOpener(MainDialog& dialog, Workspace& workspace, Controls& controls)
    : QObject(&dialog), dialog_(dialog), workspace_(workspace), controls_(controls) {
    action_ = new QAction(itemText(), &dialog);
    connect(action_, &QAction::triggered, this, &ArchiveGapsOpener::open);
    // MainDialog builds its context menu from its actions, so adding the action is enough to make
    // the item appear there.
    dialog.addAction(action_);
}

// Path, serials and clock are taken from the workspace on every call, so a date change in the open
// dialog works with their current state.
GapsLookup ArchiveGapsOpener::lookUp(int32_t sinceDay) {
    return lookUpGaps(archivePathOf(workspace_), registerSerials(workspace_.meterRegister), sinceDay,
                      workspace_.clock);
}

void ArchiveGapsOpener::open() {
    last_ = lookUp(defaultGapsSince(workspace_.clock));
    if (last_->status != LookupStatus::Found) {
        controls_.showMessage(lookupMessage(last_->status, archivePathOf(workspace_), last_->detail));
        return;
    }
    // The callback's results go to the dialog alone; last_ keeps the look-up made at opening.
    // Capturing this is sound because exec() returns before the local dialog ends.
    GapsDialog gaps([this](int32_t sinceDay) { return lookUp(sinceDay); }, *last_, &dialog_);
    gaps.exec();
}

}  // namespace kvelt
