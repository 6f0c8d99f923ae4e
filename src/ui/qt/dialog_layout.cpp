/*
 * Holds the main window's layout as constant tables and hands them out through four look-up
 * functions. MainDialog walks the control rows, creates a widget for each, scales its rectangle
 * with DialogUnits and widens it where the caption, or else the widest shown text, needs more
 * room. Combo boxes take their fixed items from here while they are created, and the labels are
 * added after the controls. Nothing here changes at run time, so the views and pointers returned
 * stay valid as long as the program runs.
 */
#include "ui/qt/dialog_layout.h"

namespace kvelt {

namespace {

using enum ControlKind;

// Row order matters: MainDialog gives the first row the starting focus and links each control to
// the one before it for the Tab key, leaving out rows marked SkippedByTab. An id may stand in one
// row only, since widgets are stored by id and a second row would replace the first. A combo box's
// height sets its visible items: 58 gives (58 - 13) / 8 = 5. The rightmost edge, 389 + 82 = 471,
// leaves 478 - 471 = 7 units of margin, which MainDialog also keeps when controls grow. The
// progress bar's id is written kvelt::ProgressBar because the bare name means the ControlKind
// value here.
constexpr ControlLayout ControlTable[] = {
    {ScanButton, PushButton, "Сканирование объекта", {216, 13, 96, 15}, NoStyle},
    {SerialEdit, EditField, "", {154, 79, 48, 13}, NoStyle},
    {ModemEdit, EditField, "", {155, 103, 47, 13}, NoStyle},
    {KtiEdit, EditField, "", {232, 79, 62, 13}, NoStyle},
    {KtuEdit, EditField, "", {233, 103, 61, 13}, NoStyle},
    {MkEdit, EditField, "", {234, 128, 60, 13}, NoStyle},
    {MeterList, ListBox, "", {326, 30, 53, 148}, SortedAsText | VerticalScroll},
    {ReadButton, PushButton, "Чтение счетчика", {399, 142, 63, 18}, NoStyle},
    {FolderButton, PushButton, ":::", {127, 29, 14, 13}, NoStyle},
    {PortCombo, ComboBox, "", {19, 58, 52, 58}, NoStyle},
    {SpeedCombo, ComboBox, "", {20, 83, 50, 47}, NoStyle},
    {DepthEdit, EditField, "", {22, 111, 46, 12}, NoStyle},
    {ClockModeCheck, CheckBox, "Режим коррекции времени", {13, 152, 102, 9}, NoStyle},
    {CorrectionCheck, CheckBox, "Корректировать время", {13, 165, 91, 12}, NoStyle},
    {MinCorrectionEdit, EditField, "", {22, 197, 44, 12}, NoStyle},
    {MaxCorrectionEdit, EditField, "", {131, 196, 45, 13}, NoStyle},
    {ViewButton, PushButton, "Просмотр", {399, 48, 63, 16}, NoStyle},
    {RatiosCheck, CheckBox, "С учетом KTI*KTU", {18, 251, 80, 10}, NoStyle},
    {ViewKtiEdit, EditField, "", {266, 232, 54, 13}, NoStyle},
    {ViewKtuEdit, EditField, "", {334, 232, 56, 13}, NoStyle},
    {ViewMkEdit, EditField, "", {404, 232, 54, 13}, NoStyle},
    {RewriteButton, PushButton, "Запись файла", {399, 64, 63, 15}, NoStyle},
    {AllMetersButton, PushButton, "Все приборы", {389, 96, 82, 17}, NoStyle},
    {RemoveButton, PushButton, "Удалить из списка", {389, 114, 82, 15}, NoStyle},
    {ExitButton, PushButton, "Выход", {399, 161, 63, 16}, NoStyle},
    {WorkFolderList, ListBox, "", {19, 30, 107, 12}, HorizontalScroll},
    {MeterClockList, ListBox, "", {16, 231, 109, 12}, NoSelection},
    {ActiveImportedList, ListBox, "", {72, 284, 72, 15}, NoSelection},
    {ActiveExportedList, ListBox, "", {156, 283, 72, 16}, NoSelection},
    {ReactiveImportedList, ListBox, "", {245, 283, 68, 16}, NoSelection},
    {ReactiveExportedList, ListBox, "", {332, 284, 71, 15}, NoSelection},
    {MeterNumberList, ListBox, "", {135, 232, 90, 12}, NoSelection},
    {ProtocolList, ListBox, "", {73, 323, 348, 50}, NoSelection | VerticalScroll | HorizontalScroll},
    {ExchangeFileList, ListBox, "", {398, 29, 64, 13}, NoSelection},
    {kvelt::ProgressBar, ControlKind::ProgressBar, "", {175, 379, 147, 9}, NoStyle},
    {MeterCountEdit, EditField, "", {276, 35, 36, 13}, SkippedByTab},
    {LastReadList, ListBox, "", {224, 181, 89, 13}, NoSelection},
    {ClockDeviationList, ListBox, "", {234, 155, 61, 13}, NoSelection},
    {SyncModeCheck, CheckBox, "Режим синхронизации времени", {13, 137, 127, 10}, NoStyle},
};

// Labels have no id, so they cannot be looked up later through MainDialog. Most rows give width 0
// and take the width of their text; the others give a least width that MainDialog raises when the
// text needs more. The height of 8 is likewise raised to the label's line. A label that grows past
// the controls widens the window too, because every direct child counts there.
constexpr LabelLayout LabelTable[] = {
    {"Серийный номер", {151, 69, 0, 8}},
    {"Модемный номер.", {149, 93, 0, 8}},
    {"KTI", {253, 69, 0, 8}},
    {"KTU", {253, 94, 0, 8}},
    {"MK", {254, 118, 0, 8}},
    {"Список приборов", {323, 15, 0, 8}},
    {"Выбор СОМ порта.", {16, 48, 0, 8}},
    {"Выбор скорости обмена", {19, 74, 0, 8}},
    {"Глубина  чтения (дней).", {6, 100, 0, 8}},
    {"Мин.время коррекции (сек).", {3, 184, 0, 8}},
    {"Мах.время коррекции(сек).", {112, 183, 0, 8}},
    {"Укажите рабочую папку", {19, 14, 0, 8}},
    {"Текущее время счетчика", {33, 220, 0, 8}},
    {"Акт.энергия потр.", {73, 269, 0, 8}},
    {"Акт.энергия выд.", {158, 269, 0, 8}},
    {"Реакт.энерг.потр.", {245, 269, 0, 8}},
    {"Реакт.энергия выд.", {333, 269, 0, 8}},
    {"Номер счетчика", {148, 221, 0, 8}},
    {"Протокол обмена.", {214, 307, 0, 8}},
    {"Файл обмена", {407, 17, 0, 8}},
    {"KTI", {284, 221, 0, 8}},
    {"KTU", {353, 222, 0, 8}},
    {"MK", {423, 221, 0, 8}},
    {"Количество приборов на линии", {161, 36, 0, 8}},
    {"Дата последнего чтения", {224, 170, 0, 8}},
    {"Отклонение времени", {229, 145, 0, 8}},
    {"ПОКАЗАНИЯ ЖМТ (квт*час,квар*час)", {182, 250, 128, 11}},
    {"-------------------------------------------------------------", {182, 259, 123, 8}},
    {"Коэффициенты трансформации", {208, 55, 115, 8}},
    {"______________________________________________________________________________________________________________________________", {18, 208, 440, 8}},
};

// Pairs a control with a sample text that is only measured, never displayed. A control with
// neither a caption nor an entry keeps the width of its table row, so a field that starts to show
// longer text needs its sample changed as well.
struct ShownText {
    ControlId id;
    const char* text;
};

// Serial numbers of eight digits, ratios up to 10000, readings of eight digits before the
// point, and the widest letters the exchange file's codes of year, month and day take.
constexpr ShownText WidestShownTexts[] = {
    {SerialEdit, "99999999"},
    {ModemEdit, "99"},
    {KtiEdit, "10000.000"},
    {KtuEdit, "10000.000"},
    {MkEdit, "10000"},
    {MeterList, "99999999"},
    {DepthEdit, "45"},
    {MinCorrectionEdit, "5"},
    {MaxCorrectionEdit, "1200"},
    {ViewKtiEdit, "10000.000"},
    {ViewKtuEdit, "10000.000"},
    {ViewMkEdit, "10000"},
    {MeterClockList, "2026.12.31 23:59:59"},
    {ActiveImportedList, "99999999.99999"},
    {ActiveExportedList, "99999999.99999"},
    {ReactiveImportedList, "99999999.99999"},
    {ReactiveExportedList, "99999999.99999"},
    {MeterNumberList, "99999999   Версия П.О. 99.99"},
    {ExchangeFileList, "N99999999261231.WCM"},
    {MeterCountEdit, "99"},
    {LastReadList, "2026.12.31 23:59:59"},
    {ClockDeviationList, "-86400"},
};

// The combo boxes are editable, so these items are suggestions and do not limit what can be
// entered.
constexpr const char* PortItems[] = {"COM1", "COM2", "COM3", "COM4"};
constexpr const char* SpeedItems[] = {"9600", "19200", "115200"};

}  // namespace

// MainDialog keeps the addresses of these rows for layoutOf(), so the view must refer to storage
// that outlives the window, as the constexpr table does.
std::span<const ControlLayout> mainDialogControls() { return ControlTable; }

std::span<const LabelLayout> mainDialogLabels() { return LabelTable; }

// The arrays differ in length, 4 ports and 3 speeds, and the span carries the count, so callers
// can loop over the result without testing the id first.
std::span<const char* const> comboItems(ControlId id) {
    if (id == PortCombo) return PortItems;
    if (id == SpeedCombo) return SpeedItems;
    return {};
}

// Searches from the top, so the first entry of an id wins. An id without an entry gives an empty
// string and not null, which lets MainDialog convert the result directly and skip the widening
// when it is empty.
const char* widestShownText(ControlId id) {
    for (const ShownText& shown : WidestShownTexts)
        if (shown.id == id) return shown.text;
    return "";
}

}  // namespace kvelt
