// The window's archive items: "Профиль из архива…" draws the selected meter's archived
// intervals in the profile window, "Пропуски…" lists the register's gaps, and neither makes
// an archive where there is none.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "files/meter_register.h"
#include "poll/workspace.h"
#include "qt/modal_answer.h"
#include "support/archived_days.h"
#include "ui/window_controller.h"
#include "ui/qt/archive_history_window.h"
#include "ui/qt/date_numbers.h"
#include "ui/qt/gaps_dialog.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/profile_chart.h"
#include "ui/qt/profile_window.h"
#include "ui/qt/qt_controls.h"
#include "ui/window_fixture.h"
#include "support/register_file.h"

namespace kvelt {
namespace {

using test::answerNextModal;
using test::archiveDays;
using test::utcProfileDay;

// A register of three meters, today 2026-03-10 in UTC. With archived: meter 1001 read whole
// from 03-05 to 03-09, 1002 with a blank half-hour on 03-08, 1003 missing 03-08.
class ArchiveWindowTest : public ::testing::Test {
protected:
    // The register is written before the window opens so that its three meters are in the list
    // when a test selects one. No archive is made here: a test that needs one calls fillArchive().
    void SetUp() override {
        test::writeBytes(folder / "kvebaza.kvb",
                         test::registerFileBytes({test::registerEntry(1001), test::registerEntry(1002),
                                                  test::registerEntry(1003)}));
        window.open();
    }

    void fillArchive() {
        ReadingsArchive archive;
        ASSERT_TRUE(archive.open(archivePath));
        std::vector<ProfileDay> whole;
        // The days are plain yyyymmdd numbers, so adding one gives the next date only within a
        // month; a range across a month's end would need real date arithmetic.
        for (int32_t day = 20260305; day <= 20260309; ++day) whole.push_back(utcProfileDay(day));
        archiveDays(archive, 1001, whole);
        // 17 picks the half-hour left blank. The whole days on either side leave 03-08 as the only
        // gap after this meter's first read.
        archiveDays(archive, 1002, {utcProfileDay(20260307), utcProfileDay(20260308, {17}), utcProfileDay(20260309)});
        archiveDays(archive, 1003, {utcProfileDay(20260307), utcProfileDay(20260309)});
    }

    void selectMeter(int32_t serial) {
        for (int line = 0; line < controls.lineCount(MeterList); ++line)
            if (controls.line(MeterList, line) == std::to_string(serial)) controls.selectLine(MeterList, line);
        // A serial that is not in the list leaves the earlier selection in place, which this check
        // catches. A failed ASSERT ends only this helper, not the test that called it.
        ASSERT_EQ(selectedMeterSerial(controls), serial);
    }

    // Triggers an item and closes the message box it shows; its text, or empty when none.
    QString messageOf(QAction* action) {
        QString told;
        // The answer must be armed before the trigger, which returns only when the modal window
        // has closed. Only the first modal window is handled, so an item that opens another dialog
        // first gives an empty text.
        answerNextModal([&](QWidget* modal) {
            if (auto* box = dynamic_cast<QMessageBox*>(modal)) told = box->text();
            modal->close();
        });
        action->trigger();
        return told;
    }

    // The order of these members matters: each is built from those above it and destroyed before
    // them. The folder exists before the guard enters it, and the controls, window and openers
    // refer to the dialog and workspace declared earlier.
    test::TempFolder folder;
    test::CurrentFolderGuard inFolder{folder.path()};
    // The zone is fixed so that day borders and half-hours match the UTC instants the tests
    // compute, whatever the machine's own zone is.
    test::ScopedTimeZone utc{"UTC0"};
    SettableClock clock{test::utcSeconds(2026, 3, 10, 12)};
    PosixFileOps files;
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(clock, files);
    std::string archivePath = folder / "kvelt-archive.sqlite";
    MainDialog dialog;
    QtControls controls{dialog};
    WindowController window{*workspace, controls};
    ProfileChartOpener chart{dialog, *workspace, controls};
    ArchiveHistoryOpener history{dialog, *workspace, controls, chart};
    ArchiveGapsOpener gaps{dialog, *workspace, controls};
};

TEST_F(ArchiveWindowTest, HistoryOfTheSelectedMeterOpensInTheProfileWindow) {
    fillArchive();
    ASSERT_TRUE(dialog.actions().contains(history.openAction()));
    EXPECT_EQ(history.openAction()->text(), QString::fromUtf8("Профиль из архива…"));
    selectMeter(1001);
    // A failed ASSERT inside the lambda leaves only the lambda, and a dialog that did not open
    // would not run it at all; the flag lets the test body notice both.
    bool asked = false;
    answerNextModal([&](QWidget* modal) {
        auto* range = dynamic_cast<HistoryRangeDialog*>(modal);
        ASSERT_NE(range, nullptr);
        asked = true;
        // The last 30 days up to today at first.
        EXPECT_EQ(range->fromField()->date(), QDate(2026, 2, 9));
        // Both ends are counted: 20 days from 9 to 28 February and 10 in March make 30.
        EXPECT_EQ(range->toField()->date(), QDate(2026, 3, 10));
        range->fromField()->setDate(QDate(2026, 3, 6));
        range->toField()->setDate(QDate(2026, 3, 8));
        range->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    history.openAction()->trigger();
    ASSERT_TRUE(asked);

    ASSERT_TRUE(history.lastLookup());
    EXPECT_EQ(history.lastLookup()->status, LookupStatus::Found);
    ASSERT_NE(chart.window(), nullptr);
    QLineSeries* active = chart.window()->chartView().series(ActiveImported);
    ASSERT_EQ(active->count(), 3 * 48) << "the three days chosen, every half-hour";
    // A point stands at the end of its half-hour, in milliseconds: the first of 03-06 is at 00:30
    // and the last of 03-08 at midnight on 03-09. The values 1 and 48 show that the order within
    // the day is kept.
    EXPECT_EQ(active->at(0), QPointF(test::utcSeconds(2026, 3, 6, 0, 30) * 1000.0, 1.0));
    EXPECT_EQ(active->at(3 * 48 - 1), QPointF(test::utcSeconds(2026, 3, 9) * 1000.0, 48.0));
    chart.window()->close();
}

TEST_F(ArchiveWindowTest, NoMeterSelectedOrNothingOnTheDaysIsToldAndNoWindowOpens) {
    fillArchive();
    // Line -1 clears the selection. The message must then come before the range dialog, as
    // messageOf() reads only the first modal window.
    controls.selectLine(MeterList, -1);
    EXPECT_EQ(messageOf(history.openAction()), QString::fromUtf8("Выберите прибор в списке приборов."));
    EXPECT_EQ(history.lastLookup()->status, LookupStatus::NoMeterSelected);

    // This meter has days on both sides of 03-08 but not that day itself, so the lookup reaches an
    // existing archive and ends as NothingFound, not NoArchive.
    selectMeter(1003);
    answerNextModal([&](QWidget* modal) {
        auto* range = dynamic_cast<HistoryRangeDialog*>(modal);
        ASSERT_NE(range, nullptr);
        range->fromField()->setDate(QDate(2026, 3, 8));
        range->toField()->setDate(QDate(2026, 3, 8));
        // The message box follows the range dialog.
        answerNextModal([](QWidget* box) {
            EXPECT_EQ(dynamic_cast<QMessageBox*>(box)->text(),
                      QString::fromUtf8("В архиве нет показаний этого прибора за выбранные дни."));
            box->close();
        });
        // Accepting in the same callback that armed the inner answer hides the range dialog before
        // that timer can fire, so the inner answer waits for the message box.
        range->accept();
    });
    history.openAction()->trigger();
    EXPECT_EQ(history.lastLookup()->status, LookupStatus::NothingFound);
    EXPECT_EQ(chart.window(), nullptr);
}

TEST_F(ArchiveWindowTest, GapsTableShowsTheBlankHalfHourAndTheMissingDay) {
    fillArchive();
    ASSERT_TRUE(dialog.actions().contains(gaps.openAction()));
    EXPECT_EQ(gaps.openAction()->text(), QString::fromUtf8("Пропуски…"));
    auto rowTexts = [](QTableWidget* table, int row) {
        QStringList texts;
        for (int column = 0; column < table->columnCount(); ++column) texts << table->item(row, column)->text();
        return texts;
    };
    bool shown = false;
    answerNextModal([&](QWidget* modal) {
        auto* dialogShown = dynamic_cast<GapsDialog*>(modal);
        ASSERT_NE(dialogShown, nullptr);
        shown = true;
        // From 45 days back to yesterday, every day of each meter before its first read
        // counts as never read, as kvelt-cli gaps counts it.
        EXPECT_EQ(dialogShown->sinceField()->date(), QDate(2026, 1, 24));
        QTableWidget* table = dialogShown->table();
        // One row per meter and day. From 01-24 to 03-09 there are 45 days: 8 in January, 28 in
        // February and 9 in March. Meter 1001 starts on 03-05, leaving 40 unread before it; the
        // other two start on 03-07, leaving 42 each, plus their own gap on 03-08. That makes 126
        // rows.
        EXPECT_EQ(table->rowCount(), 40 + (42 + 1) + (42 + 1));

        // From 03-07 on only the two gaps are left.
        dialogShown->sinceField()->setDate(QDate(2026, 3, 7));
        // The table follows the date field at once, without reopening the dialog. The count is
        // asserted because the rows read below must exist.
        ASSERT_EQ(table->rowCount(), 2);
        // A day that is stored but incomplete has counts in its last columns; a day that was not
        // read has dashes there.
        EXPECT_EQ(rowTexts(table, 0), (QStringList{"1002", "2026.03.08", QString::fromUtf8("неполный"), "48", "1", "0"}));
        EXPECT_EQ(rowTexts(table, 1),
                  (QStringList{"1003", "2026.03.08", QString::fromUtf8("не прочитан"), "-", "-", "-"}));
        // The summary counts meters, not rows, and the period still ends yesterday after its start
        // has moved.
        EXPECT_EQ(dialogShown->summary()->text(),
                  QString::fromUtf8("С 2026.03.07 по 2026.03.09: с пропусками приборов 2 из 3"));
        dialogShown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    });
    gaps.openAction()->trigger();
    EXPECT_TRUE(shown);
}

// Without an archive both items say so and the folder stays without one.
TEST_F(ArchiveWindowTest, WithoutAnArchiveBothItemsTellItAndMakeNone) {
    // Only the beginning is compared; what follows the colon is left open.
    EXPECT_TRUE(messageOf(gaps.openAction()).startsWith(QString::fromUtf8("Архив показаний не найден:")));
    EXPECT_EQ(gaps.lastLookup()->status, LookupStatus::NoArchive);

    selectMeter(1001);
    // The range dialog opens even without an archive, and the message comes only after it is
    // accepted, so two answers are needed here, nested as in the test of a day without readings.
    answerNextModal([&](QWidget* modal) {
        auto* range = dynamic_cast<HistoryRangeDialog*>(modal);
        ASSERT_NE(range, nullptr);
        answerNextModal([](QWidget* box) { box->close(); });
        range->accept();
    });
    history.openAction()->trigger();
    EXPECT_EQ(history.lastLookup()->status, LookupStatus::NoArchive);
    EXPECT_EQ(chart.window(), nullptr);
    // SQLite by default creates a missing database file when it is opened, so a lookup that simply
    // opened the path would leave a file behind and fail here.
    EXPECT_FALSE(std::filesystem::exists(archivePath));
}

}  // namespace
}  // namespace kvelt
