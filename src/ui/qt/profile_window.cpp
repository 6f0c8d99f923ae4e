/*
 * Builds the load profile window and the opener that launches it from the main dialog. A triggered
 * action or a double click on the file list leads to open(), which reads the profile from the
 * workspace and hands it to show(), which puts a new window in place of the old one. The window
 * deletes itself when closed, so the opener holds a plain pointer and drops it on the window's
 * destroyed signal.
 */
#include "ui/qt/profile_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/cp1251.h"
#include "poll/workspace.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/profile_chart.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

constexpr std::string_view NoFileViewedText = "Сначала покажите файл обмена кнопкой \"Просмотр\"."_cp;
constexpr std::string_view UnreadableProfileText = "Профиль файла обмена не распознан."_cp;
constexpr std::string_view PngNotWrittenText = "Не записан файл "_cp;

QString windowTitleText() { return QString::fromUtf8("Профиль нагрузки"); }

}  // namespace

ProfileWindow::ProfileWindow(const LoadProfile& profile, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(windowTitleText());
    // Without this, each closed window would live on as a child of the dialog until the dialog
    // itself ends.
    setAttribute(Qt::WA_DeleteOnClose);

    view_ = new ProfileChartView(profile, profileChartTitle(profile), this);
    auto* controlsRow = new QHBoxLayout();
    for (int channel = 0; channel < ProfileChannelCount; ++channel) {
        auto* box = new QCheckBox(ProfileChartView::channelTitle(channel), this);
        // Set before the connection below, so it triggers no call; it matches the view's initial
        // visible_ flags.
        box->setChecked(true);
        box->setAccessibleName(box->text());
        connect(box, &QCheckBox::toggled, this, [this, channel](bool on) { view_->setChannelVisible(channel, on); });
        controlsRow->addWidget(box);
        boxes_[static_cast<std::size_t>(channel)] = box;
    }
    controlsRow->addStretch(1);
    auto* whole = new QPushButton(QString::fromUtf8("Весь профиль"), this);
    whole->setAccessibleName(whole->text());
    connect(whole, &QPushButton::clicked, this, [this] { view_->chart()->zoomReset(); });
    controlsRow->addWidget(whole);
    auto* save = new QPushButton(QString::fromUtf8("Сохранить PNG..."), this);
    save->setAccessibleName(QString::fromUtf8("Сохранить PNG"));
    connect(save, &QPushButton::clicked, this, &ProfileWindow::chooseAndSavePng);
    controlsRow->addWidget(save);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controlsRow);
    layout->addWidget(view_, 1);
    resize(1000, 560);
}

// grab() renders the widget at its present size, so zoom and hidden channels carry over into the
// picture.
bool ProfileWindow::savePng(const QString& path) const { return view_->grab().save(path, "PNG"); }

void ProfileWindow::chooseAndSavePng() {
    QString start = QDir::currentPath();
    QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("Сохранить график"), start,
                                                QStringLiteral("PNG (*.png)"));
    if (path.isEmpty()) return;
    // The suffix counts in either case: "day.PNG" stays as it is, while "day" becomes "day.png"
    // and "day.jpg" becomes "day.jpg.png".
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    if (!savePng(path))
        QMessageBox::warning(this, windowTitleText(), toQString(PngNotWrittenText) + path);
}

ProfileChartOpener::ProfileChartOpener(MainDialog& dialog, Workspace& workspace, Controls& controls)
    : QObject(&dialog), dialog_(dialog), workspace_(workspace), controls_(controls) {
    action_ = new QAction(windowTitleText(), &dialog);
    connect(action_, &QAction::triggered, this, &ProfileChartOpener::open);
    dialog.addAction(action_);
    if (QListWidget* list = dialog.listBox(ExchangeFileList))
        connect(list, &QListWidget::itemDoubleClicked, this, [this] { open(); });
}

void ProfileChartOpener::open() {
    // List 1034 names a file only while the buffer holds the file "Просмотр" accepted.
    if (controls_.lineCount(ExchangeFileList) == 0) {
        controls_.showMessage(NoFileViewedText);
        return;
    }
    LoadProfile profile;
    // The box is read at this moment: checking it later leaves a window already open unchanged.
    if (readLoadProfile(workspace_.profile, workspace_.clock, controls_.isChecked(RatiosCheck), profile) !=
        ProfileReadStatus::Read) {
        controls_.showMessage(UnreadableProfileText);
        return;
    }
    show(profile);
}

void ProfileChartOpener::show(const LoadProfile& profile) {
    if (window_) window_->close();
    window_ = new ProfileWindow(profile, &dialog_);
    // close() deletes the old window only later, from the event loop, when window_ already points
    // to the new one. Comparing with the pointer captured here keeps that late signal from
    // clearing the new window's pointer.
    connect(window_, &QObject::destroyed, this, [this, shown = window_] {
        if (window_ == shown) window_ = nullptr;
    });
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace kvelt
