#include "ui/qt/main_dialog.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "ui/qt/about_dialog.h"
#include "ui/qt/accessible_names.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/text_room.h"

namespace kvelt {

namespace {

// The height, in dialog units, of the lists that show one line.
constexpr int OneLineListHeight = 13;

bool isEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A list box of the dialog. Where one line is selectable, the selected line stays selected
// until another is chosen: Ctrl with a click or with the space bar never leaves the list
// without a selected line.
class DialogListBox final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        if (selectionMode() == SingleSelection && command.testFlag(QItemSelectionModel::Deselect))
            return QItemSelectionModel::NoUpdate;
        return command;
    }
};

QListWidget* makeListBox(const ControlLayout& layout, QWidget* parent) {
    auto* list = new DialogListBox(parent);
    list->setSelectionMode(layout.styles & NoSelection ? QAbstractItemView::NoSelection
                                                       : QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(layout.styles & VerticalScroll ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
    // A list one line high would have its line covered by a horizontal scroll bar; there the
    // line's full text is in its tool tip instead.
    bool roomForScrollBar = layout.rect.height >= 2 * OneLineListHeight;
    list->setHorizontalScrollBarPolicy((layout.styles & HorizontalScroll) && roomForScrollBar
                                           ? Qt::ScrollBarAsNeeded
                                           : Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lines are positioned by the program (sorted or in the order added), never by the view.
    list->setSortingEnabled(false);
    return list;
}

QComboBox* makeComboBox(const ControlLayout& layout, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : comboItems(layout.id)) combo->addItem(QString::fromUtf8(item));
    // Nothing is chosen until the program chooses an item.
    combo->setCurrentIndex(-1);
    return combo;
}

}  // namespace

MainDialog::MainDialog() : QDialog(nullptr) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(dialogFont());
    setWindowTitle(QString::fromStdString(mainDialogCaption()));
    setWindowIcon(programIcon());
    DialogUnits units(font());

    QWidget* previous = nullptr;
    for (const ControlLayout& layout : mainDialogControls()) {
        QWidget* widget = createControl(layout);
        QRect rect = units.toPixels(layout.rect);
        if (layout.kind == ControlKind::ComboBox) {
            // The layout's height includes the dropped-down list; the closed box is one line.
            rect.setHeight(std::max(units.toPixelsY(13), widget->minimumSizeHint().height()));
            static_cast<QComboBox*>(widget)->setMaxVisibleItems(
                std::max(1, (layout.rect.height - 13) / 8));
        }
        // With a larger desktop font a caption, or the widest text a field or list shows, may
        // outgrow its place: the control grows to the right, never clipped and never narrower.
        QString text = QString::fromUtf8(layout.caption[0] != '\0' ? layout.caption : widestShownText(layout.id));
        if (!text.isEmpty()) rect.setWidth(std::max(rect.width(), widthForText(*widget, text)));
        widget->setGeometry(rect);
        widget->setObjectName(QString::number(layout.id));
        controls_[static_cast<std::size_t>(slot(layout.id))] = widget;
        layouts_[static_cast<std::size_t>(slot(layout.id))] = &layout;

        // Enter does nothing anywhere in the window: the controls do not see it either.
        widget->installEventFilter(this);
        if (auto* combo = qobject_cast<QComboBox*>(widget)) combo->lineEdit()->installEventFilter(this);

        if (layout.styles & SkippedByTab) {
            widget->setFocusPolicy(Qt::ClickFocus);
        } else {
            if (previous) setTabOrder(previous, widget);
            previous = widget;
        }
    }
    for (const LabelLayout& label : mainDialogLabels()) createLabel(label);
    widenForGrownControls(units);

    aboutAction_ = new QAction(QString::fromStdString(aboutItemText()), this);
    aboutAction_->setShortcut(QKeySequence::HelpContents);
    connect(aboutAction_, &QAction::triggered, this, &MainDialog::showAbout);
    addAction(aboutAction_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    nameControlsForAccessibility(*this);

    // The keyboard focus starts on the first control in tab order.
    controls_[static_cast<std::size_t>(slot(mainDialogControls().front().id))]->setFocus();
}

QWidget* MainDialog::createControl(const ControlLayout& layout) {
    switch (layout.kind) {
    case ControlKind::PushButton: {
        auto* button = new QPushButton(QString::fromUtf8(layout.caption), this);
        // There is no default push button: Enter never clicks one.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    case ControlKind::EditField:
        return new QLineEdit(this);
    case ControlKind::ListBox:
        return makeListBox(layout, this);
    case ControlKind::ComboBox:
        return makeComboBox(layout, this);
    case ControlKind::CheckBox:
        return new QCheckBox(QString::fromUtf8(layout.caption), this);
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFocusPolicy(Qt::NoFocus);
        return bar;
    }
    }
    return nullptr;
}

void MainDialog::createLabel(const LabelLayout& layout) {
    auto* label = new QLabel(QString::fromUtf8(layout.text), this);
    label->setTextFormat(Qt::PlainText);
    DialogUnits units(font());
    QRect rect = units.toPixels(layout.rect);
    // A width of 0 is the text's; a heading is never narrower than its text, nor a label
    // lower than its line.
    if (layout.rect.width == 0 || label->sizeHint().width() > rect.width()) rect.setWidth(label->sizeHint().width());
    rect.setHeight(std::max(rect.height(), label->sizeHint().height()));
    label->setGeometry(rect);
    label->lower();
}

void MainDialog::widenForGrownControls(const DialogUnits& units) {
    // The margin the table leaves right of its rightmost control stays right of the grown one.
    int tableRight = 0;
    for (const ControlLayout& layout : mainDialogControls())
        tableRight = std::max(tableRight, layout.rect.x + layout.rect.width);
    int rightmost = 0;
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        rightmost = std::max(rightmost, child->geometry().right() + 1);
    int width = std::max(units.toPixelsX(MainDialogWidth), rightmost + units.toPixelsX(MainDialogWidth - tableRight));
    setFixedSize(width, units.toPixelsY(MainDialogHeight));
}

QWidget* MainDialog::control(ControlId id) const {
    return inRange(id) ? controls_[static_cast<std::size_t>(slot(id))] : nullptr;
}

const ControlLayout* MainDialog::layoutOf(ControlId id) const {
    return inRange(id) ? layouts_[static_cast<std::size_t>(slot(id))] : nullptr;
}

QLineEdit* MainDialog::editField(ControlId id) const { return qobject_cast<QLineEdit*>(control(id)); }

QListWidget* MainDialog::listBox(ControlId id) const {
    return qobject_cast<QListWidget*>(control(id));
}

QComboBox* MainDialog::comboBox(ControlId id) const { return qobject_cast<QComboBox*>(control(id)); }

QCheckBox* MainDialog::checkBox(ControlId id) const { return qobject_cast<QCheckBox*>(control(id)); }

QProgressBar* MainDialog::progressBar() const {
    return qobject_cast<QProgressBar*>(control(ProgressBar));
}

void MainDialog::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainDialog::showCommandState(const QString& state) {
    QString caption = QString::fromStdString(mainDialogCaption());
    setWindowTitle(state.isEmpty() ? caption : state + QStringLiteral(" — ") + caption);
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    if (isEnterKey(event)) {
        event->accept();
        return;
    }
    // Esc closes with the cancel result (QDialog::reject).
    QDialog::keyPressEvent(event);
}

void MainDialog::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        return;
    }
    // The close button closes with the cancel result (QDialog::reject).
    QDialog::closeEvent(event);
}

void MainDialog::done(int result) {
    closing_ = true;
    QDialog::done(result);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (isEnterKey(event)) return true;
    return QDialog::eventFilter(watched, event);
}

}  // namespace kvelt
