#include "ui/qt/accessible_names.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>

#include "ui/qt/dialog_layout.h"
#include "ui/qt/main_dialog.h"

namespace kvelt {

namespace {

// The label of each field and list. KTI, KTU and MK stand twice in the dialog: the meter's
// ratios and the viewed file's, told apart by their heading.
struct LabelOf {
    ControlId id;
    const char* label;
    const char* context;  // added to the name where labels repeat
};
constexpr LabelOf Labels[] = {
    {SerialEdit, "Серийный номер", ""},
    {ModemEdit, "Модемный номер.", ""},
    {KtiEdit, "KTI", "коэффициент трансформации"},
    {KtuEdit, "KTU", "коэффициент трансформации"},
    {MkEdit, "MK", "коэффициент трансформации"},
    {MeterList, "Список приборов", ""},
    {PortCombo, "Выбор СОМ порта.", ""},
    {SpeedCombo, "Выбор скорости обмена", ""},
    {DepthEdit, "Глубина  чтения (дней).", ""},
    {MinCorrectionEdit, "Мин.время коррекции (сек).", ""},
    {MaxCorrectionEdit, "Мах.время коррекции(сек).", ""},
    {WorkFolderList, "Укажите рабочую папку", ""},
    {MeterClockList, "Текущее время счетчика", ""},
    {ActiveImportedList, "Акт.энергия потр.", ""},
    {ActiveExportedList, "Акт.энергия выд.", ""},
    {ReactiveImportedList, "Реакт.энерг.потр.", ""},
    {ReactiveExportedList, "Реакт.энергия выд.", ""},
    {MeterNumberList, "Номер счетчика", ""},
    {ProtocolList, "Протокол обмена.", ""},
    {ExchangeFileList, "Файл обмена", ""},
    {ViewKtiEdit, "KTI", "файла обмена"},
    {ViewKtuEdit, "KTU", "файла обмена"},
    {ViewMkEdit, "MK", "файла обмена"},
    {MeterCountEdit, "Количество приборов на линии", ""},
    {LastReadList, "Дата последнего чтения", ""},
    {ClockDeviationList, "Отклонение времени", ""},
};

// Controls whose caption says nothing when read aloud.
struct SpokenName {
    ControlId id;
    const char* name;
};
constexpr SpokenName SpokenNames[] = {
    {FolderButton, "Выбор рабочей папки"},
    {ProgressBar, "Ход опроса"},
};

// A label's text as a name: without the trailing point and doubled blanks.
QString nameOf(const char* label) {
    QString name = QString::fromUtf8(label).simplified();
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    return name;
}

// The label widget at the layout's position that shows the text (repeated texts are told
// apart by where they stand: the one nearest to the control).
QLabel* labelNear(MainDialog& dialog, const QString& text, const QWidget* control) {
    QLabel* nearest = nullptr;
    int best = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text() != text) continue;
        int distance = (label->geometry().center() - control->geometry().center()).manhattanLength();
        if (!nearest || distance < best) {
            nearest = label;
            best = distance;
        }
    }
    return nearest;
}

}  // namespace

void nameControlsForAccessibility(MainDialog& dialog) {
    for (const ControlLayout& layout : mainDialogControls()) {
        QWidget* control = dialog.control(layout.id);
        if (!control) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            control->setAccessibleName(button->text().remove(QLatin1Char('&')));
    }
    for (const LabelOf& entry : Labels) {
        QWidget* control = dialog.control(entry.id);
        if (!control) continue;
        QString name = nameOf(entry.label);
        if (*entry.context) name += QLatin1Char(' ') + QString::fromUtf8(entry.context);
        control->setAccessibleName(name);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Its text field and its dropped-down list speak for the box.
            combo->lineEdit()->setAccessibleName(name);
            combo->view()->setAccessibleName(name);
        }
        if (QLabel* label = labelNear(dialog, QString::fromUtf8(entry.label), control)) label->setBuddy(control);
    }
    for (const SpokenName& entry : SpokenNames)
        if (QWidget* control = dialog.control(entry.id)) control->setAccessibleName(QString::fromUtf8(entry.name));
}

}  // namespace kvelt
