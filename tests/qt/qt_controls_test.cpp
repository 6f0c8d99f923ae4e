/*
 * Checks the main window and the QtControls layer through which the program works its controls by
 * id. The tests act from two sides: as the program, through controls, and as the operator, with
 * keys and clicks on the widgets themselves. A recorder attached by the fixture notes the
 * notifications in order, so a test can compare the whole sequence or require that it is empty.
 * Tests of keys and focus call showActive first. Those that open a modal box set up its answer
 * before the call that opens it, because that call does not return until the box closes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/cp1251.h"
#include "kvelt_version.h"
#include "qt/modal_answer.h"
#include "qt/widget_actions.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_text.h"

namespace kvelt {
namespace {

using test::answerNextModal;
using test::clickLine;
using test::doubleClickLine;
using test::pressKey;
using test::typeText;

// Every notification, in order, as "<kind> <id>".
class RecordingEvents : public ControlEvents {
public:
    void clicked(ControlId id) override { add("clicked", id); }
    void textChanged(ControlId id) override { add("text", id); }
    void focusLost(ControlId id) override { add("focus", id); }
    void selectionChanged(ControlId id) override { add("selection", id); }
    void doubleClicked(ControlId id) override { add("double", id); }

    // Starts empty for each test, since the framework builds a new fixture every time. Tests
    // compare the whole list, so a surplus notification fails them too.
    std::vector<std::string> seen;

private:
    // The id is written as its number: a change in SerialEdit is recorded as "text 1028".
    void add(const char* kind, ControlId id) { seen.push_back(std::string(kind) + " " + std::to_string(id)); }
};

// Takes text in code page 1251, as the _cp literals give it, and returns it as the widgets hold
// it.
QString utf8(std::string_view cp1251) { return toQString(cp1251); }

class QtControlsTest : public ::testing::Test {
protected:
    // The recorder is attached in the body, when the member declared last has been built.
    QtControlsTest() : controls(dialog) { controls.setEvents(&events); }

    // Shows the window and makes it active, so that the keyboard focus moves as it does for
    // the operator.
    void showActive() {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Lets the activation and the first focus arrive before a test sends keys.
        QApplication::processEvents();
    }

    QListWidget* list(ControlId id) { return dialog.listBox(id); }

    // Declared before controls, which is constructed on it.
    MainDialog dialog;
    QtControls controls;
    RecordingEvents events;
};

TEST_F(QtControlsTest, WindowHasTheCaptionTheLabelsAndTheDialogUnitSize) {
    // The name and the version of --version, then what the program is for.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Kvelt ") + QString::fromUtf8(KveltVersion) +
                                        QStringLiteral(" Формирование файлов обмена ЖМТ с Тирна Центром"));
    // Four horizontal units make an average character width, and eight vertical units a character
    // height.
    DialogUnits units(dialog.font());
    // As wide as the dialog units make it, or wider where a control grew for its text.
    EXPECT_GE(dialog.width(), (478 * units.averageCharWidth() + 2) / 4);
    // The upper bound allows a quarter more. With an average width of 8 pixels the lower bound is
    // (478 * 8 + 2) / 4 = 956, and this one is (597 * 8 + 2) / 4 = 1194.
    EXPECT_LT(dialog.width(), (478 * 5 / 4 * units.averageCharWidth() + 2) / 4);
    // Adding 4 before dividing by 8 rounds to the nearest pixel: at a character height of 17, 6885
    // / 8 = 860.6 becomes 861.
    EXPECT_EQ(dialog.height(), (405 * units.charHeight() + 4) / 8);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.font(), QApplication::font()) << "the desktop's font, scaled by the dialog units";

    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    // The mixed-alphabet texts ("СОМ" and "Мах" are Cyrillic), the headings and the lines.
    for (std::string_view expected :
         {"Выбор СОМ порта."_cp, "Мах.время коррекции(сек)."_cp, "Глубина  чтения (дней)."_cp,
          "ПОКАЗАНИЯ ЖМТ (квт*час,квар*час)"_cp, "Коэффициенты трансформации"_cp,
          "Количество приборов на линии"_cp})
        EXPECT_TRUE(labels.contains(utf8(expected))) << cp1251ToUtf8(expected);
    // The ruled lines are labels too, made of one repeated character, so their length is part of
    // the text.
    EXPECT_TRUE(labels.contains(QString(61, QLatin1Char('-'))));
    EXPECT_TRUE(labels.contains(QString(126, QLatin1Char('_'))));
    // Two labels share this caption; contains() would not notice that one of them was gone.
    EXPECT_EQ(labels.count(QStringLiteral("KTI")), 2);

    // Buttons and check boxes carry their captions.
    EXPECT_EQ(static_cast<QAbstractButton*>(dialog.control(ScanButton))->text(),
              utf8("Сканирование объекта"_cp));
    EXPECT_EQ(dialog.checkBox(RatiosCheck)->text(), utf8("С учетом KTI*KTU"_cp));
}

TEST_F(QtControlsTest, ControlsArePlacedInDialogUnits) {
    DialogUnits units(dialog.font());
    // Position and size both convert by the same rule, so 4 by 8 units come out as exactly one
    // character cell.
    EXPECT_EQ(units.toPixels({4, 8, 4, 8}),
              QRect(units.averageCharWidth(), units.charHeight(), units.averageCharWidth(),
                    units.charHeight()));
    // A few controls from each area, with the positions and sizes of the dialog.
    EXPECT_EQ(dialog.control(ProgressBar)->geometry(), units.toPixels({175, 379, 147, 9}));
    EXPECT_EQ(dialog.control(ProtocolList)->geometry(), units.toPixels({73, 323, 348, 50}));
    EXPECT_EQ(dialog.control(MeterList)->geometry(), units.toPixels({326, 30, 53, 148}));
    EXPECT_EQ(dialog.control(ExitButton)->geometry(), units.toPixels({399, 161, 63, 16}));
    // A combo box takes its position and width; its height is that of the closed box.
    QRect port = dialog.control(PortCombo)->geometry();
    // Only the corner is compared, because the 58 units of height do not apply to the closed box.
    EXPECT_EQ(port.topLeft(), units.toPixels({19, 58, 52, 58}).topLeft());
    EXPECT_EQ(port.width(), units.toPixelsX(52));
    // Closed, the box must stay under 30 units, about half of the 58 given for it.
    EXPECT_LT(port.height(), units.toPixelsY(30));
}

TEST_F(QtControlsTest, TabVisitsTheControlsInTheirOrderAndSkipsTheMeterCount) {
    showActive();
    // The walk below starts from this button, so a different first focus would shift the whole
    // sequence.
    ASSERT_EQ(QApplication::focusWidget(), dialog.control(ScanButton));
    // Ids in tab order. The first one stands at the end again, because the last Tab has to wrap
    // round to the start.
    const std::vector<int> expected = {1024, 1028, 1004, 1025, 1026, 1027, 1023, 1002, 1012, 1000,
                                       1001, 1006, 1020, 1008, 1010, 1014, 1030, 1045, 1038, 1039,
                                       1040, 1035, 1036, 1037, 1044, 1013, 1015, 1016, 1017, 1018,
                                       1019, 1021, 1022, 1034, 1050, 1051, 1053, 1024};
    std::vector<int> visited = {1024};
    for (std::size_t i = 1; i < expected.size(); ++i) {
        pressKey(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // An editable combo box's focus sits in its line edit.
        if (focused && qobject_cast<QComboBox*>(focused->parentWidget())) focused = focused->parentWidget();
        // Each control carries its id as its object name. A widget without a numeric name, or no
        // focus at all, is noted as 0 and fails the comparison.
        visited.push_back(focused ? focused->objectName().toInt() : 0);
    }
    EXPECT_EQ(visited, expected);
    // A click may still put the focus there, but Tab passes it by, so its id is missing from the
    // list above.
    EXPECT_EQ(dialog.control(MeterCountEdit)->focusPolicy(), Qt::ClickFocus);
}

TEST_F(QtControlsTest, ComboBoxesProgressBarAndListStyles) {
    EXPECT_EQ(controls.itemCount(PortCombo), 4);
    EXPECT_EQ(controls.itemText(PortCombo, 3), "COM4");
    EXPECT_EQ(controls.itemCount(SpeedCombo), 3);
    EXPECT_EQ(controls.itemText(SpeedCombo, 2), "115200");
    // No port is chosen to begin with, although the list is already filled.
    EXPECT_EQ(controls.selectedIndex(PortCombo), -1);
    controls.setSelectedIndex(SpeedCombo, 1);
    EXPECT_EQ(controls.selectedIndex(SpeedCombo), 1);
    EXPECT_EQ(controls.text(SpeedCombo), "19200");
    // A typed text counts as the item it names, and as none when it names none.
    dialog.comboBox(PortCombo)->setEditText(QStringLiteral("COM3"));
    // Items count from 0, so COM3 is item 2.
    EXPECT_EQ(controls.selectedIndex(PortCombo), 2);
    dialog.comboBox(PortCombo)->setEditText(QStringLiteral("COM9"));
    EXPECT_EQ(controls.selectedIndex(PortCombo), -1);

    // Starting from -1 shows that progressRange fills in both bounds.
    int low = -1, high = -1;
    controls.progressRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);

    EXPECT_EQ(list(MeterList)->selectionMode(), QAbstractItemView::SingleSelection);
    for (ControlId id : {MeterClockList, ActiveImportedList, ReactiveExportedList, MeterNumberList,
                         ProtocolList, ExchangeFileList, LastReadList, ClockDeviationList})
        EXPECT_EQ(list(id)->selectionMode(), QAbstractItemView::NoSelection) << id;
    controls.addLine(ProtocolList, "x");
    // A list that allows no selection ignores the request, and no line counts as selected.
    controls.selectLine(ProtocolList, 0);
    EXPECT_EQ(controls.selectedLine(ProtocolList), -1);
}

TEST_F(QtControlsTest, MeterListSortsAsTextAndOtherListsKeepTheOrderAdded) {
    controls.addLine(MeterList, "9");
    // Selected while it is the only line, at index 0. The lines added next sort before it and push
    // it down to index 2.
    controls.selectLine(MeterList, 0);
    controls.addLine(MeterList, "100");
    controls.addLine(MeterList, "10");
    ASSERT_EQ(controls.lineCount(MeterList), 3);
    // Compared as text, "10" comes before "100" because it is its beginning, and both come before
    // "9" because '1' is less than '9'. By number 9 would be first.
    EXPECT_EQ(controls.line(MeterList, 0), "10");
    EXPECT_EQ(controls.line(MeterList, 1), "100");
    EXPECT_EQ(controls.line(MeterList, 2), "9");
    // The selection stays on its line.
    EXPECT_EQ(controls.selectedLine(MeterList), 2);

    for (const char* line : {"9", "100", "10"}) controls.addLine(ProtocolList, line);
    EXPECT_EQ(controls.line(ProtocolList, 0), "9");
    EXPECT_EQ(controls.line(ProtocolList, 2), "10");
    controls.clearList(MeterList);
    EXPECT_EQ(controls.lineCount(MeterList), 0);
    // Asking for a line that does not exist gives an empty text.
    EXPECT_EQ(controls.line(MeterList, 0), "");
    // Adding, sorting, selecting and clearing by the program have all stayed silent.
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(QtControlsTest, TextsCrossTheEdgeInCodePage1251) {
    controls.setText(SerialEdit, "Счетчик №5"_cp);
    EXPECT_EQ(dialog.editField(SerialEdit)->text(), QString::fromUtf8("Счетчик №5"));
    // The text comes back in the program's encoding, one byte for each character: 10 bytes here,
    // where UTF-8 would take 19.
    EXPECT_EQ(controls.text(SerialEdit), std::string("Счетчик №5"_cp));
    controls.addLine(ProtocolList, "Нет ответа"_cp);
    EXPECT_EQ(list(ProtocolList)->item(0)->text(), QString::fromUtf8("Нет ответа"));
    EXPECT_EQ(controls.line(ProtocolList, 0), std::string("Нет ответа"_cp));
}

TEST_F(QtControlsTest, SettingATextNotifiesOnceEvenWhenItStaysTheSame) {
    // QLineEdit's own textChanged signal stays silent when the text does not change, so it alone
    // could not give the repeated notifications expected here.
    controls.setText(ModemEdit, "");
    controls.setText(ModemEdit, "");
    controls.setText(ModemEdit, "12");
    EXPECT_EQ(events.seen, (std::vector<std::string>{"text 1004", "text 1004", "text 1004"}));
}

TEST_F(QtControlsTest, TypingNotifiesForEveryChangeAndLeavingTheFieldNotifiesFocusLost) {
    showActive();
    QLineEdit* serial = dialog.editField(SerialEdit);
    serial->setFocus(Qt::TabFocusReason);
    typeText(serial, QStringLiteral("12"));
    EXPECT_EQ(serial->text(), QStringLiteral("12"));
    test::moveFocusTo(dialog.control(ModemEdit));
    // One notification for each key typed, then a single one when the focus moves to the other
    // field.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"text 1028", "text 1028", "focus 1028"}));
}

// setText is left out on purpose: it does notify, as the test of repeated texts shows.
TEST_F(QtControlsTest, NothingTheProgramSetsRaisesANotification) {
    controls.addLine(MeterList, "5");
    controls.addLine(MeterList, "6");
    controls.selectLine(MeterList, 1);
    controls.setChecked(CorrectionCheck, true);
    controls.setSelectedIndex(PortCombo, 2);
    controls.setEnabled(MinCorrectionEdit, false);
    controls.setProgressPosition(30);
    controls.stepProgress(5);
    controls.clearList(MeterList);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_TRUE(controls.isChecked(CorrectionCheck));
    EXPECT_FALSE(controls.isEnabled(MinCorrectionEdit));
    // Disabling one correction field leaves its neighbour as it was.
    EXPECT_TRUE(controls.isEnabled(MaxCorrectionEdit));
}

TEST_F(QtControlsTest, OperatorClicksAndListChoicesNotify) {
    showActive();
    ASSERT_FALSE(controls.isChecked(CorrectionCheck));
    // click() acts like a press by the operator, unlike setChecked on the controls, which raises
    // nothing.
    dialog.checkBox(CorrectionCheck)->click();
    EXPECT_TRUE(controls.isChecked(CorrectionCheck));  // toggles itself
    static_cast<QAbstractButton*>(dialog.control(ReadButton))->click();
    for (const char* line : {"11", "22", "33"}) controls.addLine(MeterList, line);
    clickLine(list(MeterList), 1);
    EXPECT_EQ(controls.selectedLine(MeterList), 1);
    doubleClickLine(list(MeterList), 2);
    // The three lines added between the clicks leave no trace in the sequence.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"clicked 1008", "clicked 1002",
                                                     "selection 1023", "selection 1023",
                                                     "double 1023"}));
}

TEST_F(QtControlsTest, CtrlClickNeverLeavesTheMeterListWithoutASelectedLine) {
    showActive();
    for (const char* line : {"11", "22", "33"}) controls.addLine(MeterList, line);
    clickLine(list(MeterList), 1);
    // In a single-selection list Qt normally lets Ctrl with a click take the selection off the
    // chosen line; here it must stay.
    clickLine(list(MeterList), 1, Qt::ControlModifier);
    EXPECT_EQ(controls.selectedLine(MeterList), 1);
    // Ctrl with Space is the keyboard's way to the same deselection, so it is tried as well.
    QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, QStringLiteral(" "));
    QApplication::sendEvent(list(MeterList), &ctrlSpace);
    EXPECT_EQ(controls.selectedLine(MeterList), 1);
    // Ctrl with a click on another line chooses that line.
    clickLine(list(MeterList), 2, Qt::ControlModifier);
    EXPECT_EQ(controls.selectedLine(MeterList), 2);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"selection 1023", "selection 1023"}));
}

TEST_F(QtControlsTest, TheProgramGivesTheKeyboardFocus) {
    showActive();
    // The focus starts in another field, so finding it on the list afterwards shows that it moved.
    dialog.control(SerialEdit)->setFocus(Qt::TabFocusReason);
    controls.setFocus(MeterList);
    EXPECT_EQ(dialog.focusWidget(), dialog.control(MeterList));
}

TEST_F(QtControlsTest, EnterClicksNothingAndEscClosesWithCancel) {
    showActive();
    // Enter on the focused button, in an edit field, in a combo box and on the window itself.
    pressKey(dialog.control(ScanButton), Qt::Key_Return);
    // A dialog would normally answer Enter by clicking its default button, which would show up as
    // a notification or as a closed window.
    pressKey(dialog.control(DepthEdit), Qt::Key_Enter);
    dialog.comboBox(SpeedCombo)->setEditText(QStringLiteral("9600"));
    pressKey(dialog.comboBox(SpeedCombo)->lineEdit(), Qt::Key_Return);
    pressKey(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(controls.selectedIndex(SpeedCombo), 0);  // as typed, not entered
    // Enter would normally make the typed text the current item. The combo box still has none, and
    // selectedIndex gives 0 by matching the text "9600".
    EXPECT_EQ(dialog.comboBox(SpeedCombo)->currentIndex(), -1);
    EXPECT_TRUE(events.seen.empty());

    // The field leaves Esc to the dialog, which closes as cancelled.
    pressKey(dialog.control(DepthEdit), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(QtControlsTest, CloseButtonCancelsAndExitClosesWithOk) {
    showActive();
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // A second window, because the first is already closed and its result set. No recorder is
    // attached to its controls, so closing has to work without one.
    MainDialog second;
    QtControls secondControls(second);
    second.show();
    secondControls.closeWindow(CloseResult::Ok);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.result(), QDialog::Accepted);
}

TEST_F(QtControlsTest, LeavingAFieldWhileTheWindowClosesIsNotTheOperatorsDoing) {
    showActive();
    dialog.editField(MinCorrectionEdit)->setFocus(Qt::TabFocusReason);
    // Hiding the window takes the focus from the field. That is a consequence of closing, so no
    // focusLost may be reported.
    pressKey(dialog.editField(MinCorrectionEdit), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(events.seen.empty());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false passes the event on, so the widget still paints itself while it is being
        // counted.
        return false;
    }
};

TEST_F(QtControlsTest, ProgressStepsRepaintTheBarAtOnceAndStopAtItsBounds) {
    showActive();
    PaintCounter counter;
    QProgressBar* bar = dialog.progressBar();
    bar->installEventFilter(&counter);
    // Paints left over from showing the window are delivered here and dropped by the reset below,
    // so the count covers only the steps.
    QApplication::processEvents();
    counter.paints = 0;

    // No return to the event loop between the steps: the command runs in a handler.
    controls.setProgressPosition(0);
    controls.stepProgress(40);
    EXPECT_EQ(bar->value(), 40);
    // Nothing has run the event loop since the reset, so a paint counted here was made during the
    // calls themselves.
    EXPECT_GE(counter.paints, 1);
    int afterFirst = counter.paints;
    controls.stepProgress(70);
    // 40 + 70 would be 110; the bar stops at its upper bound of 100.
    EXPECT_EQ(bar->value(), 100);
    EXPECT_GT(counter.paints, afterFirst);
    controls.stepProgress(-300);
    // Steps may be negative, and 100 - 300 stops at 0.
    EXPECT_EQ(bar->value(), 0);
    controls.setProgressPosition(250);
    // A position set directly is held to the same bounds as a step.
    EXPECT_EQ(bar->value(), 100);
    // The counter is local to the test, while the bar belongs to the fixture's window and outlives
    // it.
    bar->removeEventFilter(&counter);
}

TEST_F(QtControlsTest, MessageBoxesAreTitledWithTheProgramsName) {
    QString title, text;
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    controls.showMessage("Не записан файл /x\n\r  Проверьте наличие свободного места на диске.\n\r"_cp);
    EXPECT_EQ(title, QStringLiteral("Kvelt"));
    // The program ends its lines with \n\r; the box gets the line feeds without the carriage
    // returns.
    EXPECT_EQ(text, QString::fromUtf8(
                        "Не записан файл /x\n  Проверьте наличие свободного места на диске.\n"));

    // Both buttons are tried, so an answer that was always the same, or reversed, would fail.
    for (bool yes : {true, false}) {
        answerNextModal([yes](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        EXPECT_EQ(controls.askYesNo("Удалить описание счетчика с серийным номером 5"_cp), yes);
    }
}

TEST_F(QtControlsTest, FolderBrowserAndFileDialog) {
    QString title;
    answerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        static_cast<QDialog*>(modal)->reject();
    });
    // A value set beforehand shows that cancelling leaves the caller's path alone.
    std::string folder = "unchanged";
    EXPECT_FALSE(controls.browseFolder(folder));
    EXPECT_EQ(title, QString::fromUtf8("Выбор рабочей папки"));
    EXPECT_EQ(folder, "unchanged");

    QString startedIn;
    QStringList filters;
    answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        // Read before a file is selected, so it is the folder chooseFile was asked to start in.
        startedIn = files->directory().absolutePath();
        filters = files->nameFilters();
        // A name that does not exist yet is accepted.
        files->selectFile(QStringLiteral("/tmp/N123.abc"));
        // QFileDialog makes accept() protected, so it is called through QDialog, where it is
        // public. The call is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
    });
    std::string chosen;
    EXPECT_TRUE(controls.chooseFile("/tmp", chosen));
    EXPECT_EQ(startedIn, QStringLiteral("/tmp"));
    EXPECT_EQ(chosen, "/tmp/N123.abc");
    // The exchange files first, every file on request.
    EXPECT_EQ(filters, QStringList({QString::fromUtf8("Файлы обмена (N*.*)"), QString::fromUtf8("Все файлы (*)")}));
}

TEST_F(QtControlsTest, PathsCrossTheEdgeInTheFileSystemsEncoding) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    QString meters = temporary.path() + QStringLiteral("/Счётчики ТП-1");
    // The folder has to exist: it is picked as a folder first and used as the starting folder
    // later.
    ASSERT_TRUE(QDir().mkpath(meters));
    // Paths stay in UTF-8 both ways, while the texts of the controls are in code page 1251.
    // Converted like a text, the Cyrillic folder name would name a different path.
    std::string metersPath = meters.toStdString();  // UTF-8, as the file system names it

    answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        // Starts in the parent folder, so the Cyrillic folder is an entry to select there.
        files->setDirectory(temporary.path());
        files->selectFile(meters);
        static_cast<QDialog*>(files)->accept();
    });
    std::string folder;
    EXPECT_TRUE(controls.browseFolder(folder));
    EXPECT_EQ(folder, metersPath);

    QString startedIn;
    answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        startedIn = files->directory().absolutePath();
        files->selectFile(meters + QStringLiteral("/N555.O35"));
        static_cast<QDialog*>(files)->accept();
    });
    std::string chosen;
    EXPECT_TRUE(controls.chooseFile(metersPath, chosen));
    // Shows the path on its way in: the dialog opens in the Cyrillic folder only if its bytes were
    // read as UTF-8.
    EXPECT_EQ(startedIn, meters);
    EXPECT_EQ(chosen, metersPath + "/N555.O35");
}

TEST_F(QtControlsTest, AboutItemOpensTheAboutBox) {
    // With this policy Qt builds the context menu from the widget's actions, so belonging to
    // actions() is what puts the item in the menu.
    EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(dialog.actions().contains(dialog.aboutAction()));
    EXPECT_EQ(dialog.aboutAction()->text(), QStringLiteral("&About Kvelt..."));
    QString title;
    QStringList texts;
    bool okIsDefault = false;
    Qt::WindowFlags flags;
    // What the checks need is copied out while the box is open, and they run after trigger() has
    // returned.
    answerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        flags = modal->windowFlags();
        for (QLabel* label : modal->findChildren<QLabel*>()) texts << label->text();
        QPushButton* ok = modal->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        okIsDefault = ok->isDefault();
        // Closes the box and so ends the modal loop that trigger() is waiting in.
        ok->click();
    });
    dialog.aboutAction()->trigger();
    EXPECT_EQ(title, QStringLiteral("About Kvelt"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Kvelt ") + QString::fromUtf8(KveltVersion))) << texts.join('|').toStdString();
    EXPECT_TRUE(okIsDefault);
    // A box of fixed size: it closes, it does not maximise.
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
}

}  // namespace
}  // namespace kvelt
