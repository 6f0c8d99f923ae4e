// kvelt-screenshots OUTPUT_FOLDER LINE_CONFIG: runs the window off screen in a temporary
// folder, reads meter 7890 of the line configuration on the virtual meter line and saves
// pictures of the real widgets into OUTPUT_FOLDER: the main window after the read, the About
// box, the file dialog of "Просмотр" choosing the file the read wrote, and the load profile
// chart of that file.

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include "files/meter_register.h"
#include "qt/modal_answer.h"
#include "files/settings.h"
#include "poll/program_instances.h"
#include "sim/meter_line.h"
#include "ui/window_controller.h"
#include "ui/qt/about_dialog.h"
#include "ui/qt/application.h"
#include "ui/qt/exchange_file_tip.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/profile_window.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_translations.h"

namespace kvelt {
namespace {

constexpr int32_t ShownSerial = 7890;
constexpr int32_t DepthDays = 7;

bool writeFile(const QString& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// kvelt.ini at 9600 baud and a week's depth, and a register that lists every meter of the line.
bool storeStartFiles(const LineConfig& line) {
    SettingsRecord settings;
    settings.speedIndex = 0;
    settings.depthDays = DepthDays;
    uint8_t ini[SettingsRecord::FileSize];
    encodeSettings(settings, ini);
    std::vector<uint8_t> stored;
    for (const MeterConfig& meter : line.meters) {
        MeterDescription entry;
        entry.serialNumber = meter.serialNumber;
        entry.modemNumber[0] = meter.modemNumber[0];
        entry.modemNumber[1] = meter.modemNumber[1];
        entry.kti = entry.ktu = 1.0f;
        entry.mk = 1;
        uint8_t record[MeterDescription::FileSize];
        encodeMeterDescription(entry, record);
        stored.insert(stored.end(), record, record + sizeof record);
    }
    return writeFile(QStringLiteral("kvelt.ini"), {ini, ini + sizeof ini}) && writeFile(QStringLiteral("kvebaza.kvb"), stored);
}

// Lets Qt lay out and paint, and anything loading in the background (a folder's listing) arrive.
void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QWidget& widget, const QDir& output, const QString& name) {
    settle();
    QString path = output.filePath(name);
    bool saved = widget.grab().save(path, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

int makeScreenshots(const QDir& output, const LineConfig& lineConfig) {
    ProgramInstances program;
    std::string problem;
    program.startLine({}, problem);
    MeterLine line(lineConfig, &program.clock);
    if (!line.start(&problem)) {
        std::fprintf(stderr, "kvelt-screenshots: the virtual line did not start: %s\n", problem.c_str());
        return 1;
    }
    ::setenv("KVELT_COM1", line.slavePath().c_str(), 1);

    MainDialog dialog;
    QtControls controls(dialog);
    WindowController window(*program.workspace, controls);
    ExchangeFileTip exchangeFileTip(dialog);
    window.setOutcomeView(&exchangeFileTip);
    ProfileChartOpener chart(dialog, *program.workspace, controls);
    window.open();
    dialog.show();
    settle();

    // The operator chooses the meter in the list and reads it.
    QListWidget* meters = dialog.listBox(MeterList);
    QList<QListWidgetItem*> found = meters->findItems(QString::number(ShownSerial), Qt::MatchExactly);
    if (found.isEmpty()) {
        std::fprintf(stderr, "kvelt-screenshots: meter %d is not listed\n", ShownSerial);
        return 1;
    }
    controls.selectLine(MeterList, meters->row(found.front()));
    window.selectionChanged(MeterList);
    static_cast<QPushButton*>(dialog.control(ReadButton))->click();
    const ReadOutcome& read = window.lastRead();
    if (!read.exchangeFile.written()) {
        std::fprintf(stderr, "kvelt-screenshots: the read of meter %d wrote no exchange file\n", ShownSerial);
        return 1;
    }
    bool saved = save(dialog, output, QStringLiteral("main-window.png"));

    {
        AboutDialog about(&dialog);
        about.show();
        saved = save(about, output, QStringLiteral("about.png")) && saved;
    }

    // "Просмотр": the file dialog in the day folder with the file of the read chosen.
    QString writtenFile = QFile::decodeName(QByteArray::fromStdString(read.exchangeFile.path));
    test::answerNextModal([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        if (!files) {
            modal->close();
            return;
        }
        files->resize(860, 460);
        files->selectFile(writtenFile);
        // Qt's default widths cut the side bar's names and the columns' texts.
        if (auto* splitter = files->findChild<QSplitter*>(QStringLiteral("splitter"))) splitter->setSizes({170, 690});
        // The folder's listing arrives in the background.
        if (auto* listing = files->findChild<QAbstractItemView*>(QStringLiteral("listView")))
            for (int i = 0; i < 100 && listing->model()->rowCount(listing->rootIndex()) == 0; ++i) settle(1);
        if (auto* details = files->findChild<QTreeView*>(QStringLiteral("treeView")))
            details->header()->resizeSections(QHeaderView::ResizeToContents);
        saved = save(*files, output, QStringLiteral("view-file-dialog.png")) && saved;
        static_cast<QDialog*>(files)->accept();
    });
    static_cast<QPushButton*>(dialog.control(ViewButton))->click();
    if (!window.lastView().viewed()) {
        std::fprintf(stderr, "kvelt-screenshots: the written file was not viewed\n");
        return 1;
    }

    chart.open();
    if (ProfileWindow* profile = chart.window()) {
        profile->resize(900, 520);
        saved = save(*profile, output, QStringLiteral("profile-chart.png")) && saved;
        profile->close();
    } else {
        saved = false;
    }
    line.stop();
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace kvelt

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvelt-screenshots OUTPUT_FOLDER LINE_CONFIG\n");
        return 64;
    }
    QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    std::string configPath = QFile::encodeName(QDir::current().absoluteFilePath(QFile::decodeName(argv[2]))).toStdString();
    // The window works in the folder it starts in: a fresh one, removed at the end, which
    // also keeps what Qt remembers of its file dialog away from the user's own settings.
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "kvelt-screenshots: no work folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    // Dates, sizes and file types as an operator's Russian desktop shows them, whatever the
    // locale of the machine that makes the pictures.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kvelt::prepareWindowApplication();
    QTranslator qtTexts;
    kvelt::installRussianQtTexts(qtTexts);

    kvelt::LineConfig lineConfig;
    std::string error;
    if (!kvelt::loadLineConfig(configPath, lineConfig, error)) {
        std::fprintf(stderr, "kvelt-screenshots: %s\n", error.c_str());
        return 1;
    }
    QDir outputFolder(output);
    if (!outputFolder.mkpath(QStringLiteral(".")) || !kvelt::storeStartFiles(lineConfig)) {
        std::fprintf(stderr, "kvelt-screenshots: the output folder or the start files could not be made\n");
        return 1;
    }
    return kvelt::makeScreenshots(outputFolder, lineConfig);
}
