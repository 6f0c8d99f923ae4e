/*
 * Loads Qt's Russian catalogue, then installs it on the application, which does not own the
 * translator: it must outlive its use.
 */
#include "ui/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kvelt {

bool installRussianQtTexts(QTranslator& translator) {
    return translator.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(&translator);
}

}  // namespace kvelt
