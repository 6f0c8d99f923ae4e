#include "ui/qt/application.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include "common/clock.h"
#include "common/file_ops.h"
#include "common/program_folder.h"
#include "kvelt_version.h"
#include "link/byte_trace.h"
#include "link/port_resolution.h"
#include "link/serial_port.h"
#include "poll/program_instances.h"
#include "poll/workspace.h"
#include "ui/window_controller.h"
#include "ui/qt/archive_history_window.h"
#include "ui/qt/batch_read_command.h"
#include "ui/qt/dialog_layout.h"
#include "ui/qt/exchange_file_tip.h"
#include "ui/qt/gaps_dialog.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/ports_dialog.h"
#include "ui/qt/profile_window.h"
#include "ui/qt/program_icon.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_translations.h"
#include "ui/qt/window_command_line.h"

namespace kvelt {

void prepareWindowApplication() {
    // Qt takes the user's locale for the C library; the program's number texts (the
    // settings, the readings, the protocol) are written with a point whatever it is.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QString::fromUtf8(ProgramName));
    QApplication::setWindowIcon(programIcon());
    // Names the desktop entry, so that the desktop (Wayland above all) shows its icon.
    QApplication::setDesktopFileName(QStringLiteral("kvelt"));
    // The same look on every desktop.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
}

CloseResult runMainDialog(MainDialog& dialog, WindowController& window) {
    window.open();
    CloseResult result = dialog.exec() == QDialog::Accepted ? CloseResult::Ok : CloseResult::Cancel;
    // The register is saved however the window closed.
    window.close(result);
    return result;
}

namespace {

// Runs the window in the folder the command line names, once the QApplication exists.
int runWindow(const WindowCommandLine& commandLine,
              const std::function<void(MainDialog&)>& watchDialog) {
    if (commandLine.folder || commandLine.userFolder) {
        std::string problem;
        bool entered = commandLine.folder ? enterProgramFolder(*commandLine.folder, problem)
                                          : enterUserProgramFolder(problem);
        if (!entered) {
            // Started from the menu nobody reads standard error: the message is shown too.
            std::cerr << "kvelt: " << problem << '\n';
            QMessageBox::critical(nullptr, QString::fromUtf8(ProgramName),
                                  QString::fromUtf8("Папка для работы недоступна.\n") +
                                      QString::fromLocal8Bit(problem));
            return WindowExitFolderUnusable;
        }
    }

    ProgramInstances program;
    // KVELT_TRACE=FILE: every byte of the line into FILE; without it, no trace.
    std::string problem;
    if (!program.startLine(traceFileFromEnvironment(), problem))
        std::fprintf(stderr, "kvelt: %s\n", problem.c_str());
    std::unique_ptr<Workspace>& workspace = program.workspace;

    MainDialog dialog;
    QtControls controls(dialog);
    WindowController window(*workspace, controls);
    ExchangeFileTip exchangeFileTip(dialog);
    window.setOutcomeView(&exchangeFileTip);
    ProfileChartOpener chart(dialog, *workspace, controls);
    ArchiveHistoryOpener archiveHistory(dialog, *workspace, controls, chart);
    ArchiveGapsOpener archiveGaps(dialog, *workspace, controls);
    PortNamesInWindow portNames(dialog, program.resolver, program.files, program.portsFile);
    BatchReadCommand batchRead(dialog, window);
    if (watchDialog) watchDialog(dialog);
    runMainDialog(dialog, window);
    return 0;
}

}  // namespace

int runWindowApplication(int argc, char** argv,
                         const std::function<void(MainDialog&)>& watchDialog) {
    // The command line is answered before Qt opens the display where it can be: --help,
    // --version and usage errors work in a terminal without one and never show the window.
    QStringList givenArguments;
    for (int i = 0; i < argc; ++i) givenArguments << QString::fromLocal8Bit(argv[i]);
    WindowCommandLine commandLine = parseWindowCommandLine(givenArguments, true);
    if (commandLine.outcome == WindowCommandLine::Outcome::Run) {
        // Qt would abort without a display; the user gets a line that says so instead.
        if (std::optional<std::string> problem = missingDisplay(givenArguments, std::getenv)) {
            std::cerr << "kvelt: " << *problem << "; kvelt-cli works without one\n";
            return WindowExitNoDisplay;
        }
        QApplication application(argc, argv);
        prepareWindowApplication();
        QTranslator qtTexts;
        installRussianQtTexts(qtTexts);
        // Qt has taken its own options away; what is left must be ours.
        commandLine = parseWindowCommandLine(QApplication::arguments(), false);
        if (commandLine.outcome == WindowCommandLine::Outcome::Run)
            return runWindow(commandLine, watchDialog);
    }
    switch (commandLine.outcome) {
        case WindowCommandLine::Outcome::Help: std::cout << windowUsageText(); return 0;
        case WindowCommandLine::Outcome::Version: std::cout << versionLine("kvelt"); return 0;
        default:
            std::cerr << "kvelt: " << commandLine.problem << "; see kvelt --help\n";
            return WindowExitUsage;
    }
}

}  // namespace kvelt
