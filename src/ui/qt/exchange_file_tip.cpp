#include "ui/qt/exchange_file_tip.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>

#include "files/file_messages.h"
#include "ui/qt/main_dialog.h"
#include "ui/qt/qt_text.h"

namespace kvelt {

namespace {

QString absolutePath(const std::string& path) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
}

}  // namespace

QString exchangeFileTipText(const FileOutcome& file) {
    if (!file.result) return {};
    QString path = absolutePath(file.path);
    switch (file.result->status) {
        case FileResult::Written: return path;
        case FileResult::NotOpened: return toQString(NotOpenedText) + path;
        case FileResult::NotWritten: return toQString(NotWrittenText) + path;
    }
    return {};
}

void ExchangeFileTip::readDone(const ReadOutcome& read) { show(exchangeFileTipText(read.exchangeFile)); }

void ExchangeFileTip::viewDone(const ViewOutcome& view) {
    show(view.viewed() ? absolutePath(view.path) : QString());
}

void ExchangeFileTip::rewriteDone(const RewriteOutcome& rewrite) {
    // Without a viewed file the rewrite did nothing, and the tip stays.
    if (rewrite.attempted) show(exchangeFileTipText(rewrite.exchangeFile));
}

void ExchangeFileTip::show(const QString& tip) {
    QListWidget* list = dialog_.listBox(ExchangeFileList);
    list->setToolTip(tip);
    // The line a view shows has its name as its own tip; the path is said there too.
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        item->setToolTip(tip.isEmpty() ? item->text() : tip);
    }
}

}  // namespace kvelt
