// Every caption and every text the program gives a control is shown whole at the font in
// use: the desktop's, and a larger one.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "common/broken_time.h"
#include "support/test_times.h"
#include "files/exchange_file.h"
#include "ui/display_formats.h"
#include "ui/qt/about_dialog.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/main_dialog.h"

namespace kvelt {
namespace {

// The room a widget gives its text and the size its text takes, in pixels.
struct TextRoom {
    QSize room;
    QSize text;
};

QSize textSize(const QWidget& widget, const QString& text) {
    return QFontMetrics(widget.font()).size(Qt::TextShowMnemonic, text);
}

TextRoom pushButtonRoom(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    if (button.isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    QRect contents = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    // The style's own padding between the bevel and the caption.
    int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button);
    return {QSize(contents.width() - margin, contents.height()), textSize(button, button.text())};
}

TextRoom checkBoxRoom(const QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    QRect contents = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
    return {contents.size(), textSize(box, box.text())};
}

TextRoom labelRoom(const QLabel& label) { return {label.contentsRect().size(), textSize(label, label.text())}; }

// A line edit draws its text inside the style's contents rectangle, less its text margins and
// two pixels on either side.
TextRoom lineEditRoom(const QLineEdit& edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = edit.rect();
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    contents = contents.marginsRemoved(edit.textMargins());
    constexpr int LineEditSideMargin = 2;
    return {QSize(contents.width() - 2 * LineEditSideMargin, contents.height()), textSize(edit, text)};
}

// A list line is drawn in the viewport, inside the focus frame's margin on either side.
TextRoom listRoom(const QListWidget& list, const QString& text) {
    int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    QSize viewport = list.viewport()->size();
    return {QSize(viewport.width() - 2 * margin, viewport.height()), textSize(list, text)};
}

void expectFits(const TextRoom& fit, const QString& what) {
    EXPECT_GE(fit.room.width(), fit.text.width()) << what.toStdString();
    EXPECT_GE(fit.room.height(), fit.text.height()) << what.toStdString();
}

QString widgetName(const QWidget& widget, const QString& text) {
    QString id = widget.objectName().isEmpty() && widget.parentWidget() ? widget.parentWidget()->objectName()
                                                                       : widget.objectName();
    return QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(widget.metaObject()->className()), id, text);
}

// The widest text the program gives each field and list, made as the program makes it.
std::map<ControlId, QString> widestTexts() {
    const BrokenTime late = test::timeOf(2026, 12, 28, 23, 58, 58);
    auto q = [](const std::string& text) { return QString::fromStdString(text); };
    const QString ratio = q(formatRatio(10000.0));
    const QString reading = q(formatReading(99999999.99999));
    const QString dateTime = q(formatShownDateTime(late));
    std::string fileName(exchangeFileNameFor(99999999, late, late).text);
    return {
        {SerialEdit, q(formatInteger(99999999))},
        {ModemEdit, QStringLiteral("99")},
        {KtiEdit, ratio},
        {KtuEdit, ratio},
        {MkEdit, q(formatInteger(10000))},
        {ViewKtiEdit, ratio},
        {ViewKtuEdit, ratio},
        {ViewMkEdit, q(formatInteger(10000))},
        {DepthEdit, QStringLiteral("45")},
        {MinCorrectionEdit, QStringLiteral("5")},
        {MaxCorrectionEdit, QStringLiteral("1200")},
        {MeterCountEdit, QStringLiteral("99")},
        {PortCombo, QStringLiteral("COM4")},
        {SpeedCombo, QStringLiteral("115200")},
        {ExchangeFileList, QString::fromStdString(fileName)},
        {MeterNumberList, QString::fromUtf8("99999999   Версия П.О. 12.34")},
        {MeterClockList, dateTime},
        {LastReadList, dateTime},
        {ClockDeviationList, q(formatInteger(-86400))},
        {ActiveImportedList, reading},
        {ActiveExportedList, reading},
        {ReactiveImportedList, reading},
        {ReactiveExportedList, reading},
        {MeterList, q(formatInteger(99999999))},
    };
}

// Lists whose lines may be as long as they come: a path in list 1013, which shows its whole
// text in a tool tip, and the protocol of list 1022, which scrolls.
bool showsLinesOfAnyLength(ControlId id) { return id == WorkFolderList || id == ProtocolList; }

struct FontCase {
    const char* name;
    int pointSize;  // 0: the desktop's font as it is
};

class TextFitTest : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override {
        if (GetParam().pointSize == 0) return;
        QFont larger = desktopFont;
        larger.setPointSize(GetParam().pointSize);
        QApplication::setFont(larger);
    }
    void TearDown() override { QApplication::setFont(desktopFont); }

    QFont desktopFont = QApplication::font();
};

TEST_P(TextFitTest, EveryControlOfTheMainWindowShowsItsWidestTextWhole) {
    MainDialog dialog;
    const std::map<ControlId, QString> widest = widestTexts();
    for (const auto& [id, text] : widest) {
        if (QLineEdit* edit = dialog.editField(id)) edit->setText(text);
        if (QComboBox* combo = dialog.comboBox(id)) combo->setEditText(text);
        if (QListWidget* list = dialog.listBox(id)) {
            // Enough lines for a list that scrolls to show its scroll bar.
            for (int i = 0; i < 30; ++i) list->addItem(text);
        }
    }
    dialog.show();
    QApplication::processEvents();

    auto widestOf = [&](const QWidget& widget) -> QString {
        bool ok = false;
        int id = widget.objectName().toInt(&ok);
        if (!ok && widget.parentWidget()) id = widget.parentWidget()->objectName().toInt(&ok);
        auto found = ok ? widest.find(static_cast<ControlId>(id)) : widest.end();
        return found == widest.end() ? QString() : found->second;
    };
    int checked = 0;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        expectFits(pushButtonRoom(*button), widgetName(*button, button->text()));
        ++checked;
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
        expectFits(checkBoxRoom(*box), widgetName(*box, box->text()));
        ++checked;
    }
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        expectFits(labelRoom(*label), widgetName(*label, label->text()));
        ++checked;
    }
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        QString text = widestOf(*edit);
        // A field the table forgot would pass with nothing in it.
        EXPECT_FALSE(text.isEmpty()) << widgetName(*edit, {}).toStdString();
        expectFits(lineEditRoom(*edit, text), widgetName(*edit, text));
        ++checked;
    }
    for (QListWidget* list : dialog.findChildren<QListWidget*>()) {
        if (showsLinesOfAnyLength(static_cast<ControlId>(list->objectName().toInt()))) continue;
        QString text = widestOf(*list);
        EXPECT_FALSE(text.isEmpty()) << widgetName(*list, {}).toStdString();
        expectFits(listRoom(*list, text), widgetName(*list, text));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Growing a control for its text never makes it cover another or leave the window, and
// never makes it smaller than the dialog's table gives it.
TEST_P(TextFitTest, GrownControlsStayApartInsideTheWindowAndNoneShrinks) {
    MainDialog dialog;
    DialogUnits units(dialog.font());
    std::vector<QRect> placed;
    for (const ControlLayout& layout : mainDialogControls()) {
        SCOPED_TRACE(layout.id);
        QRect rect = dialog.control(layout.id)->geometry();
        QRect table = units.toPixels(layout.rect);
        EXPECT_GE(rect.width(), table.width());
        EXPECT_TRUE(dialog.rect().contains(rect));
        for (const QRect& other : placed) EXPECT_FALSE(rect.intersects(other)) << "covers another control";
        placed.push_back(rect);
    }
    EXPECT_GE(dialog.width(), units.toPixelsX(MainDialogWidth));
    EXPECT_GE(dialog.height(), units.toPixelsY(MainDialogHeight));
}

TEST_P(TextFitTest, TheAboutBoxShowsItsTextsWhole) {
    AboutDialog about;
    about.show();
    QApplication::processEvents();
    for (QPushButton* button : about.findChildren<QPushButton*>())
        expectFits(pushButtonRoom(*button), widgetName(*button, button->text()));
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;  // the icon
        expectFits(labelRoom(*label), widgetName(*label, label->text()));
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, TextFitTest,
                         ::testing::Values(FontCase{"Desktop", 0}, FontCase{"Large12pt", 12},
                                           FontCase{"Small7pt", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvelt
