#pragma once

#include <QString>

#include "ui/outcome_view.h"

namespace kvelt {

class MainDialog;

// The tool tip of list 1034 ("Файл обмена"), which shows a file's name alone: the whole path
// of the exchange file the last read wrote, or why it was not written, and of the file
// "Просмотр" shows or "Запись файла" wrote back. Empty when the last read or view left no
// file behind.
class ExchangeFileTip : public OutcomeView {
public:
    explicit ExchangeFileTip(MainDialog& dialog) : dialog_(dialog) {}

    void readDone(const ReadOutcome& read) override;
    void viewDone(const ViewOutcome& view) override;
    void rewriteDone(const RewriteOutcome& rewrite) override;

private:
    void show(const QString& tip);

    MainDialog& dialog_;
};

// The tip for a file a command meant to write: its absolute path when written, else the
// program's message of why not with the path; empty when the command stopped before it.
QString exchangeFileTipText(const FileOutcome& file);

}  // namespace kvelt
