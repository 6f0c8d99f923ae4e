// Qt's own buttons and dialogs speak the window's language.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "ui/qt/qt_translations.h"

namespace kvelt {
namespace {

// The button text may carry an & before its shortcut letter, so each comparison strips it first.
TEST(QtTexts, QtsOwnButtonsAreInRussianOnceItsTranslationsAreInstalled) {
    QTranslator translator;
    ASSERT_TRUE(installRussianQtTexts(translator)) << "Qt's translations are not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8("Отмена"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')), QString::fromUtf8("Открыть"));
    // The translator is installed for the whole application, so it has to come out before the
    // second box is built. Otherwise that box would ask for "Отмена" again instead of "Cancel".
    QCoreApplication::removeTranslator(&translator);
    QDialogButtonBox english(QDialogButtonBox::Cancel);
    EXPECT_EQ(english.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace kvelt
