// The Qt tests need one QApplication for the whole run, made before any widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "ui/qt/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests draw off screen unless told otherwise; the build lists them without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What Qt remembers of its file dialogs goes into a folder of the run's own, never into
    // the user's settings.
    QTemporaryDir qtSettings;
    if (qtSettings.isValid()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(qtSettings.path()));
    QApplication application(argc, argv);
    kvelt::prepareWindowApplication();
    return RUN_ALL_TESTS();
}
