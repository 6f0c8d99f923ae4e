// The Qt tests need one QApplication for the whole run, made before any widget.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests draw off screen unless told otherwise; the build lists them without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kvelt::prepareWindowApplication();
    return RUN_ALL_TESTS();
}
