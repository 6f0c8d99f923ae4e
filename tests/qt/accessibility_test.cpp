// The main window for operators with screen readers, large fonts and the keyboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "qt/modal_answer.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_controls.h"

namespace kvelt {
namespace {

using test::answerNextModal;

// The search covers the whole widget tree, so parts nested inside composite controls count too; a
// new control that takes focus fails here until it has an accessible name.
TEST(Accessibility, EveryFocusableControlHasANameAndTheFieldsTheirLabels) {
    MainDialog dialog;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus) continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty())
            << widget->objectName().toStdString() << " " << widget->metaObject()->className();
    }

    struct Expected {
        ControlId id;
        const char* name;
        const char* label;
    };
    // Names and labels are separate strings and both are compared exactly: the depth label keeps
    // its doubled space and final full stop, while the name read aloud has neither.
    const Expected fields[] = {
        {SerialEdit, "Серийный номер", "Серийный номер"},
        {DepthEdit, "Глубина чтения (дней)", "Глубина  чтения (дней)."},
        {KtiEdit, "KTI коэффициент трансформации", "KTI"},
        {ViewKtiEdit, "KTI файла обмена", "KTI"},
        {ExchangeFileList, "Файл обмена", "Файл обмена"},
        {PortCombo, "Выбор СОМ порта", "Выбор СОМ порта."},
    };
    for (const Expected& field : fields) {
        SCOPED_TRACE(field.id);
        QWidget* control = dialog.control(field.id);
        EXPECT_EQ(control->accessibleName(), QString::fromUtf8(field.name));
        // The text check in the loop runs only for a label that is found, so a control without one
        // would pass unnoticed; the count catches that, and a second label as well.
        int buddies = 0;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->buddy() == control) {
                ++buddies;
                EXPECT_EQ(label->text(), QString::fromUtf8(field.label));
            }
        EXPECT_EQ(buddies, 1);
    }
    EXPECT_EQ(dialog.control(FolderButton)->accessibleName(), QString::fromUtf8("Выбор рабочей папки"));
    EXPECT_EQ(dialog.control(ReadButton)->accessibleName(), QString::fromUtf8("Чтение счетчика"));
}

TEST(Accessibility, F1OpensTheAboutBox) {
    MainDialog dialog;
    dialog.show();
    // A window shortcut fires only while its window is active, so the dialog is activated and the
    // pending events handled before the key is sent.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    QString title;
    // The answer is armed before the key press because the box runs its own event loop: keyClick()
    // returns only after accept(), when the title has been stored.
    answerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        static_cast<QDialog*>(modal)->accept();
    });
    EXPECT_EQ(dialog.aboutAction()->shortcut(), QKeySequence(Qt::Key_F1));
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(title, QStringLiteral("About Kvelt"));
}

// A read in progress shows its progress in the title; the caption comes back after it.
class ProgressingRead : public ControlEvents {
public:
    explicit ProgressingRead(QtControls& controls, MainDialog& dialog) : controls_(controls), dialog_(dialog) {}
    // The titles are taken inside the handler because the caption is back once the click returns,
    // and the test could no longer see them.
    void clicked(ControlId id) override {
        if (id != ReadButton) return;
        controls_.setProgressPosition(0);
        titles.push_back(dialog_.windowTitle());
        controls_.stepProgress(40);
        titles.push_back(dialog_.windowTitle());
    }
    void textChanged(ControlId) override {}
    void focusLost(ControlId) override {}
    void selectionChanged(ControlId) override {}
    void doubleClicked(ControlId) override {}

    QStringList titles;

private:
    QtControls& controls_;
    MainDialog& dialog_;
};

TEST(Accessibility, AReadShowsItsProgressInTheTitle) {
    MainDialog dialog;
    QtControls controls(dialog);
    ProgressingRead events(controls, dialog);
    controls.setEvents(&events);
    QString caption = dialog.windowTitle();
    // With a range of 200 the handler's step of 40 is 20%, so a title that showed the raw position
    // would read 40% and fail.
    dialog.progressBar()->setRange(0, 200);
    static_cast<QAbstractButton*>(dialog.control(ReadButton))->click();
    ASSERT_EQ(events.titles.size(), 2);
    EXPECT_EQ(events.titles[0], QString::fromUtf8("Чтение счетчика 0% — ") + caption);
    EXPECT_EQ(events.titles[1], QString::fromUtf8("Чтение счетчика 20% — ") + caption);
    EXPECT_EQ(dialog.windowTitle(), caption);
}

TEST(Accessibility, FolderBrowserOpensAtTheWorkFolderElseAtHome) {
    MainDialog dialog;
    QtControls controls(dialog);
    // The first folder has to exist on the machine running the test and the second must not; the
    // second should fall back to the home folder.
    for (const QString& shown : {QStringLiteral("/tmp"), QStringLiteral("/no/such/folder")}) {
        controls.clearList(WorkFolderList);
        controls.addLine(WorkFolderList, shown.toStdString());
        QString startedIn;
        answerNextModal([&](QWidget* modal) {
            if (auto* files = qobject_cast<QFileDialog*>(modal)) startedIn = files->directory().absolutePath();
            // Rejecting ends the browser without a choice, so browseFolder() returns and the next
            // folder can be tried; only the starting folder is checked.
            static_cast<QDialog*>(modal)->reject();
        });
        std::string folder;
        controls.browseFolder(folder);
        EXPECT_EQ(startedIn, shown == "/tmp" ? shown : QDir::homePath());
    }
}

}  // namespace
}  // namespace kvelt
