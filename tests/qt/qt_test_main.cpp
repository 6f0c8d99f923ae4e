// The Qt tests need one QApplication for the whole run, made before any widget.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/qt/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    kvelt::prepareWindowApplication();
    return RUN_ALL_TESTS();
}
