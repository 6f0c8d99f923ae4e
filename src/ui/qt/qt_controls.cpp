#include "ui/qt/qt_controls.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/list_order.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

// The file-open dialog has room for a path of at most this many characters; a longer
// choice makes the dialog fail.
constexpr int MaxChosenPathLength = 255;

// Program texts end their lines with LF CR; a message box shows LF alone.
QString messageText(std::string_view cp1251) {
    QString text = toQString(cp1251);
    text.remove(QLatin1Char('\r'));
    return text;
}

// Lines of list box 1023 are sorted as text, byte by byte in code page 1251, as the headless
// controls sort them. A new line goes after the lines equal to it.
int sortedInsertRow(const QListWidget& list, const std::string& line) {
    int low = 0;
    int high = list.count();
    while (low < high) {
        int middle = (low + high) / 2;
        if (sortsBeforeAsText(line, toCp1251(list.item(middle)->text())))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

}  // namespace

QtControls::QtControls(MainDialog& dialog) : dialog_(dialog) { connectNotifications(); }

void QtControls::connectNotifications() {
    for (const ControlLayout& layout : mainDialogControls()) {
        ControlId id = layout.id;
        QWidget* widget = dialog_.control(id);
        switch (layout.kind) {
        case ControlKind::EditField: {
            auto* edit = static_cast<QLineEdit*>(widget);
            // Typed changes only; a text set by the program notifies from setText.
            connect(edit, &QLineEdit::textEdited, this, [this, id] {
                if (events_) events_->textChanged(id);
            });
            edit->installEventFilter(this);
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
            connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this,
                    [this, id] {
                        if (!events_) return;
                        bool polls = id == ReadButton || id == ScanButton;
                        if (polls) runningCommand_ = id;
                        events_->clicked(id);
                        if (polls) {
                            runningCommand_ = ControlId{};
                            dialog_.showCommandState({});
                        }
                    });
            break;
        case ControlKind::ListBox: {
            auto* list = static_cast<QListWidget*>(widget);
            connect(list, &QListWidget::itemSelectionChanged, this, [this, id] {
                if (events_) events_->selectionChanged(id);
            });
            connect(list, &QListWidget::itemDoubleClicked, this, [this, id] {
                if (events_) events_->doubleClicked(id);
            });
            break;
        }
        case ControlKind::ComboBox:
        case ControlKind::ProgressBar:
            break;
        }
    }
}

bool QtControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && events_ && !dialog_.isClosing()) {
        // A context menu of the field itself does not take the focus away from it.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            events_->focusLost(static_cast<ControlId>(watched->objectName().toInt()));
    }
    return QObject::eventFilter(watched, event);
}

std::string QtControls::text(ControlId id) const {
    if (QLineEdit* edit = dialog_.editField(id)) return toCp1251(edit->text());
    if (QComboBox* combo = dialog_.comboBox(id)) return toCp1251(combo->currentText());
    return {};
}

void QtControls::setText(ControlId id, std::string_view text) {
    QLineEdit* edit = dialog_.editField(id);
    if (!edit) return;
    {
        QSignalBlocker quiet(edit);
        edit->setText(toQString(text));
    }
    // Exactly one notification, also when the text stays the same.
    if (events_) events_->textChanged(id);
}

void QtControls::clearList(ControlId id) {
    if (QListWidget* list = dialog_.listBox(id)) {
        QSignalBlocker quiet(list);
        list->clear();
    }
}

void QtControls::addLine(ControlId id, std::string_view line) {
    QListWidget* list = dialog_.listBox(id);
    if (!list) return;
    QSignalBlocker quiet(list);
    auto* item = new QListWidgetItem(toQString(line));
    item->setToolTip(item->text());
    const ControlLayout* layout = dialog_.layoutOf(id);
    if (layout && (layout->styles & SortedAsText))
        list->insertItem(sortedInsertRow(*list, std::string(line)), item);
    else
        list->addItem(item);
}

int QtControls::lineCount(ControlId id) const {
    QListWidget* list = dialog_.listBox(id);
    return list ? list->count() : 0;
}

std::string QtControls::line(ControlId id, int index) const {
    QListWidget* list = dialog_.listBox(id);
    if (!list || index < 0 || index >= list->count()) return {};
    return toCp1251(list->item(index)->text());
}

int QtControls::selectedLine(ControlId id) const {
    QListWidget* list = dialog_.listBox(id);
    if (!list) return -1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

void QtControls::selectLine(ControlId id, int index) {
    QListWidget* list = dialog_.listBox(id);
    if (!list || list->selectionMode() == QAbstractItemView::NoSelection) return;
    QSignalBlocker quiet(list);
    if (index < 0 || index >= list->count()) {
        list->clearSelection();
        return;
    }
    list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(index));
}

void QtControls::showLastLine(ControlId id) {
    if (QListWidget* list = dialog_.listBox(id)) list->scrollToBottom();
}

int QtControls::selectedIndex(ControlId id) const {
    QComboBox* combo = dialog_.comboBox(id);
    if (!combo) return -1;
    // What the box shows is what counts: a typed text chooses the item it names exactly.
    int current = combo->currentIndex();
    QString shown = combo->currentText();
    if (current >= 0 && combo->itemText(current) == shown) return current;
    return combo->findText(shown, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void QtControls::setSelectedIndex(ControlId id, int index) {
    QComboBox* combo = dialog_.comboBox(id);
    if (!combo) return;
    QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int QtControls::itemCount(ControlId id) const {
    QComboBox* combo = dialog_.comboBox(id);
    return combo ? combo->count() : 0;
}

std::string QtControls::itemText(ControlId id, int index) const {
    QComboBox* combo = dialog_.comboBox(id);
    if (!combo || index < 0 || index >= combo->count()) return {};
    return toCp1251(combo->itemText(index));
}

bool QtControls::isChecked(ControlId id) const {
    QCheckBox* box = dialog_.checkBox(id);
    return box && box->isChecked();
}

void QtControls::setChecked(ControlId id, bool checked) {
    if (QCheckBox* box = dialog_.checkBox(id)) {
        QSignalBlocker quiet(box);
        box->setChecked(checked);
    }
}

bool QtControls::isEnabled(ControlId id) const {
    QWidget* widget = dialog_.control(id);
    return widget && widget->isEnabledTo(&dialog_);
}

void QtControls::setEnabled(ControlId id, bool enabled) {
    if (QWidget* widget = dialog_.control(id)) widget->setEnabled(enabled);
}

void QtControls::setFocus(ControlId id) {
    if (QWidget* widget = dialog_.control(id)) widget->setFocus(Qt::OtherFocusReason);
}

void QtControls::progressRange(int& low, int& high) const {
    QProgressBar* bar = dialog_.progressBar();
    low = bar->minimum();
    high = bar->maximum();
}

void QtControls::setProgressPosition(int position) {
    QProgressBar* bar = dialog_.progressBar();
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    repaintNow();
}

void QtControls::stepProgress(int delta) {
    QProgressBar* bar = dialog_.progressBar();
    // The bar stops at its bounds.
    long long next = static_cast<long long>(bar->value()) + delta;
    bar->setValue(static_cast<int>(
        std::clamp<long long>(next, bar->minimum(), bar->maximum())));
    repaintNow();
}

void QtControls::repaintNow() {
    // Paints what is pending and handles window-system events other than input: the
    // operator's clicks and keys wait until the running command returns, and the window
    // ignores a close request meanwhile (MainDialog::closeEvent).
    if (runningCommand_ != ControlId{}) {
        QProgressBar* bar = dialog_.progressBar();
        int span = bar->maximum() - bar->minimum();
        int percent = span > 0 ? (bar->value() - bar->minimum()) * 100 / span : 0;
        auto* button = qobject_cast<QAbstractButton*>(dialog_.control(runningCommand_));
        dialog_.showCommandState(QStringLiteral("%1 %2%").arg(button ? button->text() : QString()).arg(percent));
    }
    dialog_.setBusy(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    dialog_.setBusy(false);
}

void QtControls::showMessage(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ProgramName), messageText(text),
                    QMessageBox::Ok, &dialog_);
    box.exec();
}

bool QtControls::askYesNo(std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(ProgramName), messageText(text),
                    QMessageBox::Yes | QMessageBox::No, &dialog_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// Where the folder browser and the file dialog open: the work folder when it exists, else
// the home folder.
static QString startFolderOrHome(const QString& workFolder) {
    return !workFolder.isEmpty() && QDir(workFolder).exists() ? workFolder : QDir::homePath();
}

bool QtControls::browseFolder(std::string& chosenFolder) {
    // Not owned by the window, starting at the work folder shown in list 1013.
    QString shown = lineCount(WorkFolderList) > 0 ? toQString(line(WorkFolderList, 0)) : QString();
    QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("Выбор рабочей папки"), startFolderOrHome(shown));
    if (folder.isEmpty()) return false;
    chosenFolder = QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
    return true;
}

bool QtControls::chooseFile(std::string_view startFolder, std::string& chosenFile) {
    // Not owned by the window, default title; the exchange files ("N" + serial + date + "."
    // + three characters) offered first, every file on request; the file need not exist.
    QFileDialog dialog(nullptr, QString(),
                       startFolderOrHome(QFile::decodeName(
                           QByteArray(startFolder.data(), static_cast<qsizetype>(startFolder.size())))));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QString::fromUtf8("Файлы обмена (N*.*)"), QString::fromUtf8("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString path = QDir::toNativeSeparators(dialog.selectedFiles().front());
    if (path.isEmpty() || path.size() > MaxChosenPathLength) return false;
    chosenFile = QFile::encodeName(path).toStdString();
    return true;
}

void QtControls::closeWindow(CloseResult result) {
    dialog_.done(result == CloseResult::Ok ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace kvelt
