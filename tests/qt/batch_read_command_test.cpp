// The window's "Прочитать все приборы" on a virtual meter line: the Qt controls, the real
// serial port, message boxes and the Esc key.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>

#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "link/serial_port.h"
#include "poll/workspace.h"
#include "sim/meter_line.h"
#include "ui/window_controller.h"
#include "ui/qt/batch_read_command.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_controls.h"
#include "ui/window_fixture.h"
#include "support/register_file.h"

namespace kvelt {
namespace {

using test::CurrentFolderGuard;
using test::TempFolder;
using test::writeBytes;

// Meter 555 of the register is not the meter that answers at its modem number (that one is
// 556): its read shows a message. Meter 4321 never answers.
constexpr std::string_view Line = R"({"meters": [
    {"modem": "03", "serial": 1234},
    {"modem": "05", "serial": 4321, "faults": [{"request": "any", "kind": "silence"}]},
    {"modem": "12", "serial": 556},
    {"modem": "09", "serial": 9876},
    {"modem": "11", "serial": 7777}]})";

struct RegisteredMeter {
    int32_t serial;
    const char* modem;
    int32_t lastReadTime = 0;  // 0: never read
};

// Closes every modal window that opens and counts them, so that a box the batch should not
// show fails the test instead of hanging it.
class ModalCounter {
public:
    ModalCounter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            ++count;
            modal->close();
        });
        timer_.start(5);
    }
    int count = 0;

private:
    QTimer timer_;
};

class BatchReadCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        LineConfig config;
        std::string error;
        ASSERT_TRUE(parseLineConfig(Line, config, error)) << error;
        line = std::make_unique<MeterLine>(config, &clock);
        ASSERT_TRUE(line->start(&error)) << error;
        ::setenv("KVELT_COM1", line->slavePath().c_str(), 1);
        workspace->link.port = port.get();

        SettingsRecord settings;
        settings.depthDays = 1;
        uint8_t bytes[SettingsRecord::FileSize];
        encodeSettings(settings, bytes);
        writeBytes(folder / "kvelt.ini", {bytes, bytes + sizeof bytes});
        std::vector<MeterDescription> entries;
        for (const RegisteredMeter& meter : registered) {
            MeterDescription entry = test::registerEntry(meter.serial, meter.modem);
            entry.lastReadTime = meter.lastReadTime;
            entries.push_back(entry);
        }
        writeBytes(folder / "kvebaza.kvb", test::registerFileBytes(entries));

        window.open();
        dialog.show();
        QApplication::processEvents();
    }

    void TearDown() override {
        ::unsetenv("KVELT_COM1");
        line->stop();
    }

    QStringList protocolLines() const {
        QStringList lines;
        QListWidget* list = dialog.listBox(ProtocolList);
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        return lines;
    }

    // The days a meter is asked for, as "YYYY-MM-DD", in date order.
    std::vector<std::string> profileDaysAsked(std::string_view modem) const {
        std::vector<std::string> days;
        for (const LineRequest& request : line->log().requests())
            if (request.kind == RequestKind::ProfileDay && request.modemNumber == modem) days.push_back(request.argument);
        std::sort(days.begin(), days.end());
        return days;
    }

    // The local dates from `days` days ago to today.
    std::vector<std::string> datesBack(int days) const {
        std::vector<std::string> dates;
        for (int back = days; back >= 0; --back) {
            std::time_t moment = clock.now() - back * 86400;
            std::tm local{};
            localtime_r(&moment, &local);
            char text[16];
            std::strftime(text, sizeof text, "%Y-%m-%d", &local);
            dates.push_back(text);
        }
        return dates;
    }

    std::vector<RegisteredMeter> registered{{1234, "03"}, {4321, "05"}, {555, "12"}};
    TempFolder folder;
    CurrentFolderGuard inFolder{folder.path()};
    Clock clock;
    PosixFileOps files;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(clock, files);
    std::unique_ptr<SerialPort> port = makePosixSerialPort();
    std::unique_ptr<MeterLine> line;
    MainDialog dialog;
    QtControls controls{dialog};
    WindowController window{*workspace, controls};
    BatchReadCommand batchRead{dialog, window};
};

TEST_F(BatchReadCommandTest, ContextMenuItemReadsEveryMeterWithoutAMessageBox) {
    ASSERT_TRUE(dialog.actions().contains(batchRead.action()));
    EXPECT_EQ(batchRead.action()->text(), QString::fromUtf8("Прочитать все приборы"));
    QString caption = dialog.windowTitle();
    QStringList titles;
    std::vector<int> positions;
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, [&](int value) {
        positions.push_back(value);
        if (titles.isEmpty() || titles.back() != dialog.windowTitle()) titles << dialog.windowTitle();
    });
    // A list a few lines high, so that the batch's lines do not all fit.
    QListWidget* list = dialog.listBox(ProtocolList);
    list->setFixedHeight(list->fontMetrics().height() * 3);
    ModalCounter boxes;
    batchRead.action()->trigger();
    QApplication::processEvents();

    EXPECT_EQ(boxes.count, 0) << "the mismatch's message went onto the meter's line";
    QStringList lines = protocolLines();
    ASSERT_EQ(lines.size(), 9) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("1234  модем 03  прочитан, дней: 2"));
    EXPECT_EQ(lines[1], QString::fromUtf8("4321  модем 05  Счетчик с указанным модемным номером не отвечает"));
    EXPECT_TRUE(lines[2].startsWith(QString::fromUtf8("555  модем 12  не прочитан  — Несоответствие модемного номера и серийного.")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("556"));
    EXPECT_TRUE(lines[3].startsWith(QString::fromUtf8("4321  модем 05  повтор 1  ")));
    EXPECT_TRUE(lines[4].startsWith(QString::fromUtf8("555  модем 12  повтор 1  не прочитан")));
    // The totals, and the meters that failed again, where the list ends.
    EXPECT_EQ(lines[5], QString::fromUtf8("Итого: прочитано 1, не прочитано 2, остановлено до чтения 0"));
    EXPECT_EQ(lines[6], QString::fromUtf8("Не прочитаны:"));
    EXPECT_EQ(lines.mid(7), lines.mid(3, 2));
    // The list followed the batch to its last line.
    QScrollBar* scroll = list->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0) << "the lines fit: nothing to follow";
    EXPECT_EQ(scroll->value(), scroll->maximum());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(8)).center()));

    // The bar went through the three meters once, then through the two retried.
    ASSERT_FALSE(positions.empty());
    auto firstFull = std::find(positions.begin(), positions.end(), 100);
    ASSERT_NE(firstFull, positions.end());
    EXPECT_TRUE(std::is_sorted(positions.begin(), firstFull + 1));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("Прочитать все приборы 2/3 — ") + caption)) << titles.join('\n').toStdString();
    EXPECT_EQ(dialog.windowTitle(), caption);
    EXPECT_EQ(dialog.editField(DepthEdit)->text(), "1");
    EXPECT_NE(findBySerial(workspace->meterRegister, 1234)->lastReadTime, 0);
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "03"), 1);
}

// Esc pressed while the first meter is read: the read ends whole, the batch stops before
// the next meter, and the window stays open.
TEST_F(BatchReadCommandTest, EscStopsTheBatchBetweenMetersAndClosesNothing) {
    bool posted = false;
    QObject::connect(dialog.progressBar(), &QProgressBar::valueChanged, [&] {
        if (posted) return;
        posted = true;
        QApplication::postEvent(&dialog, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QApplication::postEvent(&dialog, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    });
    batchRead.action()->trigger();

    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(protocolLines(), (QStringList{QString::fromUtf8("1234  модем 03  прочитан, дней: 2"),
                                            QString::fromUtf8("Чтение остановлено оператором"),
                                            QString::fromUtf8("Итого: прочитано 1, не прочитано 0, остановлено до чтения 2")}));
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "05"), 0);
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "12"), 0);
    EXPECT_NE(findBySerial(workspace->meterRegister, 1234)->lastReadTime, 0);

    // Afterwards Esc closes the window again, as it always does.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &esc);
    EXPECT_FALSE(dialog.isVisible());
}

// Meters last read three and six days ago, and one never read.
class SinceLastBatchTest : public BatchReadCommandTest {
protected:
    SinceLastBatchTest() {
        int32_t now = clock.now();
        registered = {{1234, "03", now - 3 * 86400}, {9876, "09", now - 6 * 86400}, {7777, "11", 0}};
    }
};

// The since-last item asks each meter the days from its last read; a meter never read, and
// every meter with the first item, the days of the depth shown (1: yesterday and today).
TEST_F(SinceLastBatchTest, EachMeterIsAskedTheDaysSinceItsLastReadOrTheShownDepth) {
    ASSERT_TRUE(dialog.actions().contains(batchRead.sinceLastAction()));
    EXPECT_EQ(batchRead.sinceLastAction()->text(), QString::fromUtf8("Прочитать все приборы (с последнего чтения)"));
    ModalCounter boxes;
    batchRead.sinceLastAction()->trigger();
    EXPECT_EQ(boxes.count, 0);
    EXPECT_EQ(profileDaysAsked("03"), datesBack(3));
    EXPECT_EQ(profileDaysAsked("09"), datesBack(6));
    EXPECT_EQ(profileDaysAsked("11"), datesBack(1));
    EXPECT_EQ(protocolLines().mid(0, 3),
              (QStringList{QString::fromUtf8("1234  модем 03  прочитан, дней: 4"),
                           QString::fromUtf8("9876  модем 09  прочитан, дней: 7"),
                           QString::fromUtf8("7777  модем 11  прочитан, дней: 2")}));
    EXPECT_EQ(dialog.editField(DepthEdit)->text(), "1") << "the shown depth stays";

    line->log().clear();
    batchRead.action()->trigger();
    for (const char* modem : {"03", "09", "11"}) EXPECT_EQ(profileDaysAsked(modem), datesBack(1)) << modem;
}

}  // namespace
}  // namespace kvelt
