#include "ui/qt/application.h"

#include <clocale>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QStyleFactory>

#include "common/clock.h"
#include "common/file_ops.h"
#include "link/byte_trace.h"
#include "poll/workspace.h"
#include "ui/main_window.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/qt_controls.h"

namespace kvelt {

void prepareWindowApplication() {
    // Qt takes the user's locale for the C library; the program's number texts (the
    // settings, the readings, the protocol) are written with a point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QString::fromUtf8(ProgramName));
    QApplication::setWindowIcon(programIcon());
    // The same look on every desktop.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
}

CloseResult runMainDialog(MainDialog& dialog, MainWindow& window) {
    window.open();
    CloseResult result = dialog.exec() == QDialog::Accepted ? CloseResult::Ok : CloseResult::Cancel;
    // The register is saved however the window closed.
    window.close(result);
    return result;
}

int runWindowApplication(int argc, char** argv,
                         const std::function<void(MainDialog&)>& watchDialog) {
    QApplication application(argc, argv);
    prepareWindowApplication();

    Clock clock;
    PosixFileOps files;
    // The Workspace holds the program's large fixed buffers: on the heap, once.
    auto workspace = std::make_unique<Workspace>(clock, files);
    // KVELT_TRACE=FILE: every byte of the line into FILE; without it, no trace.
    LinePortWithTrace line;
    std::string problem;
    if (!line.start(traceFileFromEnvironment(), problem)) std::fprintf(stderr, "kvelt: %s\n", problem.c_str());
    workspace->link.port = &line.port();

    MainDialog dialog;
    QtControls controls(dialog);
    MainWindow window(*workspace, controls);
    if (watchDialog) watchDialog(dialog);
    runMainDialog(dialog, window);
    return 0;
}

}  // namespace kvelt
