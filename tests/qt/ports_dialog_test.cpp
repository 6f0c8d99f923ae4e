/*
 * Opens the ports dialog from the main window's context menu and checks what it stores and what
 * the port box then tells. The fixture supplies a fake device tree with two USB adapters and a
 * ports file in a temporary folder, and each test puts its own PortNamesInWindow on top. Work in
 * the dialog goes through openPorts, which sets up the answer first and triggers the menu action
 * second, because the modal dialog holds the caller until it closes. Results are read back from
 * the bytes of the file and from the tool tips.
 */
#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "link/fake_device_tree.h"
#include "files/ports_file.h"
#include "link/port_resolution.h"
#include "qt/modal_answer.h"
#include "qt/qt_printers.h"
#include "support/disk_full_file_ops.h"
#include "ui/controls.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/ports_dialog.h"

namespace kvelt {
namespace {

using test::answerNextModal;

// The serial number tells the two adapters apart, and the tool tips put it in brackets: the name
// with A10K3ZQ1 shows as "FT232R USB UART (A10K3ZQ1)".
const std::string Ftdi = "usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0";
const std::string Bridge = "usb-FTDI_FT232R_USB_UART_B20K4ZQ2-if00-port0";

// An item's own tip, kept apart from the tool tip of the whole box, which combo->toolTip() gives.
QString tip(QComboBox* combo, int item) { return combo->itemData(item, Qt::ToolTipRole).toString(); }

// The pointer rests on the box: the window system asks for its tool tip.
void hover(QComboBox* combo) {
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), combo->mapToGlobal(QPoint(2, 2)));
    // The line edit covers an editable combo box, so the event goes there. sendEvent delivers it
    // before returning, and the tips can be read at once.
    QApplication::sendEvent(combo->lineEdit(), &help);
}

void clickOk(PortsDialog* ports) {
    ports->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// The window with two USB adapters plugged in, its ports file in a folder of its own.
class PortsDialogTest : public ::testing::Test {
protected:
    // The members are built by now, so the resolver exists before the first node is added to its
    // tree.
    PortsDialogTest() {
        fake.addNode("ttyUSB0", "ftdi_sio");
        fake.addById(Ftdi, "ttyUSB0");
        fake.addNode("ttyUSB1", "ftdi_sio");
        fake.addById(Bridge, "ttyUSB1");
        // Neither line chooses a device, so the ports start on their defaults, and a later save
        // can be seen to keep both lines.
        writeFile("# mine\nCOM2.allowance-ms=80\n");
    }

    void writeFile(const std::string& text) { test::writeBytes(portsFile, {text.begin(), text.end()}); }

    // Opens "Порты…" from the window's context menu and lets `answer` work the dialog.
    void openPorts(PortNamesInWindow& names, std::function<void(PortsDialog*)> answer) {
        bool answered = false;
        // Has to be set up before trigger() below, which returns only when the dialog has closed.
        answerNextModal([&](QWidget* modal) {
            auto* ports = dynamic_cast<PortsDialog*>(modal);
            ASSERT_NE(ports, nullptr);
            answered = true;
            answer(ports);
            // An answer may leave the dialog open, or stop early at a failed ASSERT. Without this
            // the modal loop would not end.
            if (ports->isVisible()) ports->reject();
        });
        ASSERT_TRUE(dialog.actions().contains(names.portsAction()));
        EXPECT_EQ(names.portsAction()->text(), QStringLiteral("Порты…"));
        names.portsAction()->trigger();
        EXPECT_TRUE(answered);
    }

    test::FakeDeviceTree fake;
    test::TempFolder folder;
    std::string portsFile = folder / "kvelt-ports.conf";
    PosixFileOps disk;
    // Built from the tree, the disk and the file name, so it must stay declared after them. The
    // callback has no value for any name it is asked for.
    PortResolver resolver{fake.tree(), [](const std::string&) { return std::nullopt; }, portsTableOf(disk, portsFile)};
    MainDialog dialog;
    QComboBox* combo = dialog.comboBox(PortCombo);
};

TEST_F(PortsDialogTest, ChoosingADeviceForCom2SavesTheFileAndThePortBoxShowsIt) {
    PortNamesInWindow names(dialog, resolver, disk, portsFile);
    combo->setCurrentIndex(1);
    hover(combo);
    EXPECT_EQ(combo->toolTip(), QStringLiteral("COM2 — FT232R USB UART (B20K4ZQ2)"));
    // The item texts stay the port names; the tool tips tell the devices.
    EXPECT_EQ(combo->itemText(1), QStringLiteral("COM2"));
    EXPECT_EQ(tip(combo, 0), QStringLiteral("COM1 — FT232R USB UART (A10K3ZQ1)"));
    EXPECT_EQ(tip(combo, 1), QStringLiteral("COM2 — FT232R USB UART (B20K4ZQ2)"));
    // The two adapters take COM1 and COM2, and COM3 is left with a ttyS device.
    EXPECT_EQ(tip(combo, 2), QStringLiteral("COM3 — /dev/ttyS2"));

    openPorts(names, [](PortsDialog* ports) {
        QTableWidget* devices = ports->deviceList();
        ASSERT_EQ(devices->rowCount(), 2);
        EXPECT_EQ(devices->item(0, 0)->text(), QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(devices->item(0, 1)->text(), QStringLiteral("ftdi_sio"));
        EXPECT_EQ(devices->item(0, 3)->text(), QStringLiteral("-"));
        EXPECT_EQ(devices->item(1, 4)->text(), QString::fromStdString(Bridge));
        // Nothing stored yet: every port on the default.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ports->entry(i)->currentIndex(), 0);
        QComboBox* com2 = ports->entry(1);
        int ftdi = com2->findText(QString::fromStdString("/dev/serial/by-id/" + Ftdi));
        // findText gives -1 for a missing text, and item 0 is the default, so a real device must
        // stand above 0.
        ASSERT_GT(ftdi, 0);
        com2->setCurrentIndex(ftdi);
        clickOk(ports);
        EXPECT_FALSE(ports->isVisible());
    });

    // Saving appends the COM2 device line and leaves the comment and the allowance line as they
    // were.
    EXPECT_EQ(test::readText(portsFile),
              "# mine\nCOM2.allowance-ms=80\nCOM2=/dev/serial/by-id/" + Ftdi + "\n");
    // No second hover here: the save itself has to renew the tips of the item and of the box.
    EXPECT_EQ(tip(combo, 1), QStringLiteral("COM2 — FT232R USB UART (A10K3ZQ1)"));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("COM2 — FT232R USB UART (A10K3ZQ1)"));

    // Opened again, the dialog shows what is stored; every line is understood, so no notice.
    openPorts(names, [](PortsDialog* ports) {
        EXPECT_EQ(ports->entry(1)->currentText(), QString::fromStdString("/dev/serial/by-id/" + Ftdi));
        EXPECT_EQ(ports->entry(0)->currentIndex(), 0);
        EXPECT_EQ(ports->findChild<QLabel*>(QStringLiteral("portsFileNotices")), nullptr);
    });

    // Lines the program ignores are named in the dialog, and the lower-case line counts.
    writeFile("com3=/dev/ttyUSB1\r\nCOM3.allowance-ms=-5\r\n");
    openPorts(names, [](PortsDialog* ports) {
        auto* notices = ports->findChild<QLabel*>(QStringLiteral("portsFileNotices"));
        ASSERT_NE(notices, nullptr);
        // The line is quoted without its carriage return, though the file ends its lines with
        // \r\n.
        EXPECT_EQ(notices->text(), QStringLiteral("Строка 2 «COM3.allowance-ms=-5» не действует: допуск — целое "
                                                  "число миллисекунд от 0 до 99999."));
        EXPECT_EQ(ports->entry(2)->currentText(), QStringLiteral("/dev/ttyUSB1"));
    });
}

TEST_F(PortsDialogTest, AnEntryThatCannotBeStoredOrAFailedSaveIsToldAndTheOldFileStays) {
    struct Case {
        const char* entry;
        std::size_t freeBytes;
        const char* told;
    };
    // The first two entries are refused with space to spare, the second for want of a port number.
    // The third is well formed but finds no room on the disk.
    const Case cases[] = {
        {"ttyUSB0", SIZE_MAX, "COM2: «ttyUSB0» не подходит."},
        {"tcp:10.0.0.5", SIZE_MAX, "COM2: «tcp:10.0.0.5» не подходит."},
        {"tcp:10.0.0.5:4001", 0, "Не записан"},
    };
    for (const Case& c : cases) {
        // Stands between the window's names and the disk for saving, while the resolver goes on
        // reading through the plain disk.
        DiskFullFileOps files(disk, c.freeBytes);
        PortNamesInWindow names(dialog, resolver, files, portsFile);
        QString told;
        openPorts(names, [&](PortsDialog* ports) {
            ports->entry(1)->setEditText(QString::fromUtf8(c.entry));
            // Set up before OK is clicked: the message box opens inside that click, which returns
            // once the box is answered.
            answerNextModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                told = box->text();
                box->accept();
            });
            clickOk(ports);
            // The dialog stays open with the entry in it; openPorts then rejects it.
            EXPECT_TRUE(ports->isVisible()) << c.entry;
        });
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_EQ(test::readText(portsFile), "# mine\nCOM2.allowance-ms=80\n") << c.entry;
        // A failed save must not leave a half-written or temporary file beside the old one.
        EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"kvelt-ports.conf"});
    }
}

TEST_F(PortsDialogTest, ThePortBoxTakesTheDevicesAgainWhenItsListOpens) {
    PortNamesInWindow names(dialog, resolver, disk, portsFile);
    hover(combo);
    EXPECT_EQ(tip(combo, 2), QStringLiteral("COM3 — /dev/ttyS2"));
    fake.addNode("ttyACM0", "cdc_acm");
    fake.addById("usb-Arduino_Uno_8573-if00", "ttyACM0");
    // A list can only drop down from a window that is shown.
    dialog.show();
    combo->showPopup();
    // The new device takes COM1 and moves the adapters along: the second one, COM2 until now,
    // becomes COM3 in place of /dev/ttyS2. Its tip is made from the by-id name, Uno the model and
    // 8573 the serial number.
    EXPECT_EQ(tip(combo, 0), QStringLiteral("COM1 — Uno (8573)"));
    EXPECT_EQ(tip(combo, 2), QStringLiteral("COM3 — FT232R USB UART (B20K4ZQ2)"));
    combo->hidePopup();
}

}  // namespace
}  // namespace kvelt
