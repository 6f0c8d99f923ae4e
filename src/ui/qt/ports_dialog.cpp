/*
 * Lets the user choose which device each port name stands for, and keeps the tool tips of the main
 * window's port box in step with that choice. The dialog reads the port table and the ports file
 * once, while it is built, and fills the device list and one editable box per port from them.
 * Accepting turns the texts of the boxes back into devices, checks them one by one and saves them
 * together. The window's side opens the dialog from an action and reads the port table afresh
 * whenever it needs meanings, so it keeps no copy that could go stale.
 */
#include "ui/qt/ports_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "link/port_table.h"
#include "ui/controls.h"
#include "ui/port_choices.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/main_dialog.h"

namespace kvelt {

namespace {

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Item 0 is the default entry and the found devices follow it. An empty stored device selects item
// 0; otherwise the item with exactly the stored text is selected.
QComboBox* makeEntry(const std::vector<PortDeviceRow>& rows, const std::string& stored, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Enter in the text field must not add what was typed to the list; the typed text is read from
    // the field itself.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(40);
    combo->addItem(text(DefaultPortEntry));
    for (const PortDeviceRow& row : rows) {
        combo->addItem(text(row.entry));
        combo->setItemData(combo->count() - 1, text(row.label + " — " + row.node), Qt::ToolTipRole);
    }
    if (stored.empty()) {
        combo->setCurrentIndex(0);
    } else {
        // MatchFixedString alone ignores case, but device paths that differ in case are different
        // devices, so both flags are needed.
        int found = combo->findText(text(stored), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (found < 0) {
            // A device not found now (unplugged, or a serial server) stays as it was stored.
            combo->addItem(text(stored));
            found = combo->count() - 1;
        }
        combo->setCurrentIndex(found);
    }
    return combo;
}

}  // namespace

// The resolver and the file operations are kept by reference and must outlive the dialog. The
// parameter portsFile is moved from in the initialiser list, so the body has to use portsFile_.
PortsDialog::PortsDialog(const PortResolver& resolver, FileOps& files, std::string portsFile, QWidget* parent)
    : QDialog(parent), resolver_(resolver), files_(files), portsFile_(std::move(portsFile)) {
    setFont(dialogFont());
    setWindowTitle(QStringLiteral("Порты"));
    PortTable table = readPortTable(resolver);
    std::vector<PortDeviceRow> rows = portDeviceRows(table);
    PortsFile storedFile = readPortsFile(files, portsFile_);
    // A reference into storedFile, which therefore has to stay alive until the boxes below are
    // filled.
    const PortsConfig& stored = storedFile.table;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Найденные последовательные устройства:"), this));
    devices_ = new QTableWidget(static_cast<int>(rows.size()), 5, this);
    devices_->setObjectName(QStringLiteral("devices"));
    devices_->setHorizontalHeaderLabels({QStringLiteral("Устройство"), QStringLiteral("Драйвер"),
                                         QStringLiteral("Доступ"), QStringLiteral("Занят"),
                                         QStringLiteral("Имя by-id")});
    devices_->verticalHeader()->hide();
    devices_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    devices_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const PortDeviceRow& row = rows[static_cast<std::size_t>(r)];
        int column = 0;
        // The order of these pointers must match the order of the header labels above, as the
        // column is just counted up.
        for (const std::string* cell : {&row.node, &row.driver, &row.access, &row.holder, &row.byId})
            devices_->setItem(r, column++, new QTableWidgetItem(text(*cell)));
    }
    // Widths are measured from the cells, so this comes after the rows are filled; the last column
    // then takes the space left over.
    devices_->resizeColumnsToContents();
    devices_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(devices_);
    if (rows.empty()) layout->addWidget(new QLabel(QStringLiteral("Последовательных устройств не найдено."), this));

    layout->addWidget(new QLabel(
        QStringLiteral("Устройство каждого порта (путь, например /dev/ttyUSB0, или сервер tcp:АДРЕС:ПОРТ):"), this));
    if (std::vector<std::string> notices = portsFileNotices(storedFile); !notices.empty()) {
        std::string shown;
        for (const std::string& notice : notices) shown += (shown.empty() ? "" : "\n") + notice;
        auto* ignored = new QLabel(text(shown), this);
        ignored->setObjectName(QStringLiteral("portsFileNotices"));
        // Plain text keeps Qt from reading angle brackets in a notice as markup.
        ignored->setTextFormat(Qt::PlainText);
        ignored->setWordWrap(true);
        layout->addWidget(ignored);
    }
    auto* grid = new QGridLayout;
    // The index i ties everything together: the port in the table, its stored device, its box in
    // entries_ and its row in the grid. Index 0 is COM1.
    for (int i = 0; i < PortNameCount; ++i) {
        const PortAssignment& port = table.ports[static_cast<std::size_t>(i)];
        QComboBox* combo = makeEntry(rows, stored.devices[static_cast<std::size_t>(i)], this);
        combo->setObjectName(text(port.name));
        entries_[static_cast<std::size_t>(i)] = combo;
        auto* name = new QLabel(text(port.name), this);
        name->setBuddy(combo);
        grid->addWidget(name, i, 0);
        grid->addWidget(combo, i, 1);
        grid->addWidget(new QLabel(text(currentMeaningText(port)), this), i, 2);
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PortsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PortsDialog::reject);
    layout->addWidget(buttons);
}

// Every entry is checked before anything is written, so one bad entry leaves the file as it was.
// The first bad one is reported, gets the focus and ends the attempt.
void PortsDialog::accept() {
    std::array<std::string, PortNameCount> devices;
    for (int i = 0; i < PortNameCount; ++i) {
        std::string& device = devices[static_cast<std::size_t>(i)];
        // The text is read rather than the current index, because a typed device has no item in
        // the list.
        device = portEntryDevice(entry(i)->currentText().toStdString());
        std::string reason;
        if (!checkPortEntry(device, reason)) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("COM%1: «%2» не подходит.\n").arg(i + 1).arg(text(device)) + text(reason));
            entry(i)->setFocus();
            return;
        }
    }
    if (!savePortDevices(files_, portsFile_, devices)) {
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("Не записан %1\nПрежний файл оставлен без изменений.")
                                  .arg(QString::fromStdString(portsFile_)));
        return;
    }
    // Only this call closes the dialog with Accepted, the result that openPortsDialog() waits for
    // before it refreshes the tool tips.
    QDialog::accept();
}

// The main dialog becomes the QObject parent and so deletes this object; the resolver and the file
// operations must live at least as long.
PortNamesInWindow::PortNamesInWindow(MainDialog& dialog, const PortResolver& resolver, FileOps& files,
                                     std::string portsFile)
    : QObject(&dialog),
      dialog_(dialog),
      resolver_(resolver),
      files_(files),
      portsFile_(std::move(portsFile)),
      combo_(dialog.comboBox(PortCombo)) {
    action_ = new QAction(QStringLiteral("Порты…"), this);
    connect(action_, &QAction::triggered, this, &PortNamesInWindow::openPortsDialog);
    // Added before the test for the box, so the menu item is there even in a window without a port
    // box.
    dialog.addAction(action_);
    if (combo_ == nullptr) return;
    // Tool tips are asked of the box, or of its text field, which passes them on.
    combo_->installEventFilter(this);
    // The list's frame is shown each time the list opens.
    popup_ = combo_->view()->parentWidget();
    if (popup_ != nullptr) popup_->installEventFilter(this);
}

// Runs modally on the stack. After a cancel the tool tips are left alone, since nothing was saved.
void PortNamesInWindow::openPortsDialog() {
    PortsDialog ports(resolver_, files_, portsFile_, &dialog_);
    if (ports.exec() == QDialog::Accepted) showMeanings();
}

// Items are found by port name, not by position, so the order of the box does not matter and a
// port without an item is passed over.
void PortNamesInWindow::showMeanings() {
    if (combo_ == nullptr) return;
    PortTable table = readPortTable(resolver_);
    for (const PortAssignment& port : table.ports) {
        int item = combo_->findText(text(port.name), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (item < 0) continue;
        QString meaning = text(portMeaning(port));
        // The node is added only when it tells something new: no label, and a node other than the
        // chosen device. A chosen link that resolves to /dev/ttyUSB0 gets " → /dev/ttyUSB0";
        // choosing /dev/ttyUSB0 itself adds nothing.
        if (port.label.empty() && port.node != port.choice.device && !port.node.empty())
            meaning += QStringLiteral(" → ") + text(port.node);
        combo_->setItemData(item, meaning, Qt::ToolTipRole);
    }
    // Comes last, because the box copies its tip from the item data just set.
    showCurrentMeaning();
}

void PortNamesInWindow::showCurrentMeaning() {
    // The current text rather than the current index: the program sets the box quietly.
    int item = combo_->findText(combo_->currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A text that matches no item clears the tip, so the meaning of an earlier item does not
    // linger.
    combo_->setToolTip(item < 0 ? QString() : combo_->itemData(item, Qt::ToolTipRole).toString());
}

bool PortNamesInWindow::eventFilter(QObject* watched, QEvent* event) {
    // Looked up when asked for, not at start-up: finding who holds each device reads /proc.
    if ((watched == combo_ && event->type() == QEvent::ToolTip) || (watched == popup_ && event->type() == QEvent::Show))
        showMeanings();
    // The filter runs before the watched widget gets the event, and the event is passed on, so the
    // tip or list that now appears already has the new meanings.
    return QObject::eventFilter(watched, event);
}

}  // namespace kvelt
