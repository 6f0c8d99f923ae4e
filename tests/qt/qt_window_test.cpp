/*
 * Drives the main dialog by typed keys, clicks and a virtual meter, then checks the widgets, the
 * workspace and the files on disk. Each test runs in a temporary folder of its own, where the
 * fixture ties together a workspace, a serial port, the dialog and the controller. A test stores
 * its settings or register files first, since the window takes them up when it opens, and only
 * then acts on the widgets. The second fixture also starts a meter line, so that a read passes
 * through the POSIX serial port.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "common/file_ops.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "link/serial_port.h"
#include "poll/workspace.h"
#include "qt/modal_answer.h"
#include "qt/qt_printers.h"
#include "qt/widget_actions.h"
#include "sim/meter_line.h"
#include "ui/window_controller.h"
#include "ui/qt/application.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/exchange_file_tip.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_text.h"
#include "ui/window_fixture.h"
#include "support/register_file.h"

namespace kvelt {
namespace {

using test::CurrentFolderGuard;
using test::pressKey;
using test::readBytes;
using test::TempFolder;
using test::typeText;
using test::writeBytes;

// The program's window, as kvelt builds it, started in a fresh folder of its own.
class QtWindowTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so the port already exists although it is
    // declared after the workspace. The link gets a plain pointer; the fixture keeps ownership.
    QtWindowTest() { workspace->link.port = port.get(); }

    std::string pathOf(std::string_view name) const { return folder / name; }

    // Call this before the window opens. Fields the test leaves alone keep the defaults of
    // SettingsRecord.
    void storeSettings(const SettingsRecord& record) {
        uint8_t bytes[SettingsRecord::FileSize];
        encodeSettings(record, bytes);
        writeBytes(pathOf("kvelt.ini"), {bytes, bytes + sizeof bytes});
    }

    // Pairs are serial number and modem number, written in the order given, so a test can store
    // them unsorted.
    void storeRegister(const std::vector<std::pair<int32_t, std::string>>& meters) {
        std::vector<MeterDescription> entries;
        for (const auto& [serial, modem] : meters) entries.push_back(test::registerEntry(serial, modem));
        writeBytes(pathOf("kvebaza.kvb"), test::registerFileBytes(entries));
    }

    void showActive() {
        dialog.show();
        // Without an active window, setFocus only notes the wish and QApplication::focusWidget()
        // stays null. The events are then processed so that showing and activation have taken
        // effect before the test types.
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
    }

    QLineEdit* edit(ControlId id) { return dialog.editField(id); }
    QListWidget* list(ControlId id) { return dialog.listBox(id); }
    QCheckBox* check(ControlId id) { return dialog.checkBox(id); }
    QStringList lines(ControlId id) {
        QStringList all;
        for (int i = 0; i < list(id)->count(); ++i) all << list(id)->item(i)->text();
        return all;
    }

    // Everything the operator can see of the controls, to compare before and after.
    std::map<int, std::string> snapshot() {
        std::map<int, std::string> seen;
        // Every control is asked the same questions whatever its kind, so a new control in the
        // layout is covered without a change here. An enabled, ticked box gives "on|", its text,
        // then "|x|", followed by the selections and the lines.
        for (const ControlLayout& layout : mainDialogControls()) {
            std::string state = controls.isEnabled(layout.id) ? "on|" : "off|";
            state += controls.text(layout.id) + "|" + (controls.isChecked(layout.id) ? "x|" : "|");
            state += std::to_string(controls.selectedIndex(layout.id)) + "|" +
                     std::to_string(controls.selectedLine(layout.id));
            for (int i = 0; i < controls.lineCount(layout.id); ++i) state += "|" + controls.line(layout.id, i);
            seen[layout.id] = state;
        }
        return seen;
    }

    TempFolder folder;
    // Declared after the folder, so it is destroyed before the folder is. The members below are
    // built with the folder already current.
    CurrentFolderGuard inFolder{folder.path()};
    Clock clock;
    PosixFileOps files;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(clock, files);
    std::unique_ptr<SerialPort> port = makePosixSerialPort();
    MainDialog dialog;
    QtControls controls{dialog};
    // Built last and destroyed first, because it works on the workspace and the controls, which in
    // turn work on the dialog.
    WindowController window{*workspace, controls};
};

TEST_F(QtWindowTest, FirstStartWithoutFilesShowsTheDefaults) {
    window.open();
    EXPECT_TRUE(check(CorrectionCheck)->isChecked());
    EXPECT_EQ(edit(MinCorrectionEdit)->text(), "5");
    EXPECT_EQ(edit(MaxCorrectionEdit)->text(), "1200");
    EXPECT_EQ(edit(DepthEdit)->text(), "30");
    EXPECT_EQ(dialog.comboBox(PortCombo)->currentText(), "COM1");
    EXPECT_EQ(dialog.comboBox(SpeedCombo)->currentText(), "19200");
    EXPECT_EQ(list(WorkFolderList)->count(), 0);
    EXPECT_EQ(list(MeterList)->count(), 0);
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_TRUE(dialog.control(id)->isEnabled()) << id;
    EXPECT_FALSE(check(ClockModeCheck)->isChecked());
    EXPECT_FALSE(check(SyncModeCheck)->isChecked());
    EXPECT_TRUE(check(RatiosCheck)->isChecked());
    // Each display list holds its one empty line.
    EXPECT_EQ(lines(ProtocolList), QStringList{QString()});
}

TEST_F(QtWindowTest, StoredCorrectionNotAllowedOpensWithTheFourControlsDisabled) {
    SettingsRecord stored;
    stored.correctionAllowed = 0;
    storeSettings(stored);
    window.open();
    EXPECT_FALSE(check(CorrectionCheck)->isChecked());
    for (ControlId id : {MinCorrectionEdit, MaxCorrectionEdit, ClockModeCheck, SyncModeCheck})
        EXPECT_FALSE(dialog.control(id)->isEnabled()) << id;
    // The depth does not belong to the correction group and stays open for editing.
    EXPECT_TRUE(dialog.control(DepthEdit)->isEnabled());
}

TEST_F(QtWindowTest, MeterListShowsSerialNumbersSortedAsText) {
    // Stored in numeric order, so the expected order can come only from sorting: as text "10"
    // precedes "100", and both precede "9".
    storeRegister({{9, "01"}, {10, "02"}, {100, "03"}});
    window.open();
    EXPECT_EQ(lines(MeterList), (QStringList{"10", "100", "9"}));
}

TEST_F(QtWindowTest, EnterAnywhereChangesNothing) {
    storeRegister({{9, "01"}, {10, "02"}});
    window.open();
    showActive();
    for (const ControlLayout& layout : mainDialogControls()) {
        QWidget* widget = dialog.control(layout.id);
        if (!widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus) continue;
        // Moving the focus runs the focus-lost handlers; only the keys are under test.
        widget->setFocus(Qt::TabFocusReason);
        // The focus may land on another widget than the one asked, such as a focus proxy, so the
        // keys go to whichever holds it.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        const auto before = snapshot();
        // Focus handlers may have touched the disk by now, so the file is compared with its state
        // just before the keys.
        const bool settingsSaved = std::filesystem::exists(pathOf("kvelt.ini"));
        // Return and the keypad's Enter are different key codes in Qt, so both are pressed.
        pressKey(focused, Qt::Key_Return);
        pressKey(focused, Qt::Key_Enter);
        EXPECT_EQ(snapshot(), before) << layout.id;
        EXPECT_EQ(std::filesystem::exists(pathOf("kvelt.ini")), settingsSaved) << layout.id;
        EXPECT_TRUE(dialog.isVisible()) << layout.id;
    }
}

TEST_F(QtWindowTest, EscAfterChangingTheDepthKeepsTheSettingsFileAndSavesTheRegister) {
    SettingsRecord stored;
    stored.depthDays = 7;
    storeSettings(stored);
    const std::vector<uint8_t> settingsBefore = readBytes(pathOf("kvelt.ini"));
    storeRegister({{9, "01"}});

    // The operator's doing, inside the window's own modal loop.
    QTimer::singleShot(0, [this] {
        QApplication::setActiveWindow(&dialog);
        edit(DepthEdit)->setFocus(Qt::TabFocusReason);
        // With the old 7 selected, typing replaces it; otherwise the digits would be added to it.
        edit(DepthEdit)->selectAll();
        typeText(edit(DepthEdit), "12");
        // A new meter typed into the serial-number field and confirmed goes into the register.
        edit(SerialEdit)->setFocus(Qt::TabFocusReason);
        typeText(edit(SerialEdit), "4321");
        edit(DepthEdit)->setFocus(Qt::TabFocusReason);
        // Escape ends the modal loop. Without it runMainDialog would not return and the test would
        // hang.
        pressKey(edit(DepthEdit), Qt::Key_Escape);
    });
    EXPECT_EQ(runMainDialog(dialog, window), CloseResult::Cancel);

    // The new depth is held in memory while the file still has 7.
    EXPECT_EQ(workspace->settings.depthDays, 12);
    EXPECT_EQ(readBytes(pathOf("kvelt.ini")), settingsBefore);
    // The stored meter 9 and the typed 4321 make two entries, and the file is nothing but entries.
    EXPECT_EQ(readBytes(pathOf("kvebaza.kvb")).size(), 2 * MeterDescription::FileSize);
}

// One meter on a virtual line that KVELT_COM1 names.
class QtWindowReadTest : public QtWindowTest {
protected:
    // Must equal the serial number in the line's JSON below.
    static constexpr int32_t Serial = 40571;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(parseLineConfig(R"({"baud": 19200, "meters": [
            {"modem": "07", "serial": 40571, "version": "V2.1.4", "clock_offset_s": -3,
             "totals": [48213.5, 120.25, 15044.75, 8.5],
             "day_totals": {"day": 0, "values": [48190.0, 120.25, 15037.5, 8.5]}}]})",
                                    lineConfig, error))
            << error;
        // The simulated meter and the workspace share one clock.
        line = std::make_unique<MeterLine>(lineConfig, &clock);
        // The line must be started before its path is put into the environment.
        ASSERT_TRUE(line->start(&error)) << error;
        ::setenv("KVELT_COM1", line->slavePath().c_str(), 1);
        SettingsRecord stored;
        stored.depthDays = 3;
        storeSettings(stored);
    }

    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // path of a line that is gone.
    void TearDown() override { ::unsetenv("KVELT_COM1"); }

    // Lists 1015 to 1022 after a successful read of the meter.
    void expectReadingsShown() {
        // The serial number, then the program version.
        ASSERT_EQ(list(MeterNumberList)->count(), 1);
        // The space after the number makes it match whole: 405712 would not pass for 40571.
        EXPECT_TRUE(list(MeterNumberList)->item(0)->text().startsWith(QString::number(Serial) + " "));
        EXPECT_TRUE(list(MeterNumberList)->item(0)->text().contains("2.1.4"));
        ASSERT_EQ(list(MeterClockList)->count(), 1);
        EXPECT_FALSE(list(MeterClockList)->item(0)->text().isEmpty());
        // These are the current totals, not the day's: 48213.5 here against 48190.0 in day_totals.
        EXPECT_EQ(lines(ActiveImportedList), QStringList{"48213.50000"});
        EXPECT_EQ(lines(ActiveExportedList), QStringList{"120.25000"});
        EXPECT_EQ(lines(ReactiveImportedList), QStringList{"15044.75000"});
        EXPECT_EQ(lines(ReactiveExportedList), QStringList{"8.50000"});
        EXPECT_GT(list(ProtocolList)->count(), 3);
    }

    // The window opened and shown, the meter's serial and modem numbers typed as the operator would.
    void openAndTypeTheMeter() {
        window.open();
        showActive();
        edit(SerialEdit)->setFocus(Qt::TabFocusReason);
        typeText(edit(SerialEdit), QString::number(Serial));
        // Leaving the serial field runs its focus-lost handler before the modem number is typed.
        edit(ModemEdit)->setFocus(Qt::TabFocusReason);
        typeText(edit(ModemEdit), "07");
    }

    LineConfig lineConfig;
    std::unique_ptr<MeterLine> line;
};

TEST_F(QtWindowReadTest, ReadThroughTheWindowFillsTheListsAndMovesTheProgressBar) {
    openAndTypeTheMeter();

    // The bar moves while the read runs inside the click handler.
    int highest = 0;
    int changes = 0;
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, [&](int value) {
        highest = std::max(highest, value);
        ++changes;
    });
    // click() returns only when the read is over, so everything below sees its result.
    static_cast<QPushButton*>(dialog.control(ReadButton))->click();

    expectReadingsShown();
    // No work folder was chosen: the day folder lies beside kvelt.ini, never at the root.
    std::string dayFolder(workspace->folders.dayFolder.view());
    EXPECT_TRUE(dayFolder.starts_with(folder.path() + "/P")) << dayFolder;
    EXPECT_TRUE(std::filesystem::exists(dayFolder + "/Protocol"));
    // Qt emits valueChanged only when the value differs, so repeated equal values do not count.
    EXPECT_GE(changes, 5);
    EXPECT_GT(highest, 50);
    // The stored depth of 3 leads to four day requests, one more than the depth.
    EXPECT_EQ(line->log().countRequests(RequestKind::ProfileDay, "07"), 4);

    // The window as the operator sees it after a successful read.
    QImage shot = dialog.grab().toImage();
    // The grab is in device pixels: at a ratio of 2 it is twice the dialog's size each way.
    EXPECT_EQ(shot.size(), dialog.size() * shot.devicePixelRatio());
    // The result of saving is not checked, so a failed write does not fail the test.
    shot.save(QString::fromUtf8(KVELT_BINARY_DIR "/window.png"));
}

TEST_F(QtWindowReadTest, TheExchangeFileFieldsTipSaysWhereTheReadWroteItsFileAndWhichFileIsViewed) {
    ExchangeFileTip tip(dialog);
    // Set before the read, so that the tip is there to receive its outcome.
    window.setOutcomeView(&tip);
    openAndTypeTheMeter();
    static_cast<QPushButton*>(dialog.control(ReadButton))->click();

    // The whole path of the file written, in the day folder, though the field names no file.
    QString written = list(ExchangeFileList)->toolTip();
    QFileInfo file(written);
    EXPECT_TRUE(file.isAbsolute()) << written.toStdString();
    EXPECT_TRUE(file.isFile()) << written.toStdString();
    EXPECT_EQ(file.absolutePath(), QString::fromStdString(std::string(workspace->folders.dayFolder.view())));
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("N%1").arg(Serial))) << written.toStdString();
    // Reading alone views no file, so the list stays empty.
    EXPECT_EQ(list(ExchangeFileList)->count(), 0);

    // "Просмотр" of that file: the field shows its name, the tip of the field and of its line
    // the whole path.
    test::answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(files, nullptr);
        files->selectFile(written);
        // accept() is protected in QFileDialog but public in QDialog; being virtual, the file
        // dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    static_cast<QPushButton*>(dialog.control(ViewButton))->click();
    ASSERT_EQ(lines(ExchangeFileList), QStringList{file.fileName()});
    EXPECT_EQ(list(ExchangeFileList)->toolTip(), written);
    EXPECT_EQ(list(ExchangeFileList)->item(0)->toolTip(), written);
}

TEST_F(QtWindowReadTest, DoubleClickOnAMeterLineReadsIt) {
    storeRegister({{Serial, "07"}, {12, "12"}});
    window.open();
    showActive();
    // Sorted as text the list is "12", "40571", so index 1 is the simulated meter.
    test::doubleClickLine(list(MeterList), 1);
    EXPECT_EQ(edit(SerialEdit)->text(), QString::number(Serial));
    EXPECT_EQ(edit(ModemEdit)->text(), "07");
    // One sign-on shows that the two clicks started a single read.
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "07"), 1);
    expectReadingsShown();
}

}  // namespace
}  // namespace kvelt
